#pragma once
// The task's first-in first-out queue of commands, drained by the task thread alone.

#include "download/download_events.h"
#include "download/http/log_level.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace engine {

namespace command {
// Start one more connection. counted: one of those queued by queueStartConnections, which
// startsOutstanding counts (all but the task's first).
struct StartConnection {
    bool counted = false;
};
// Hand an event to the event routine.
struct DeliverEvent {
    DownloadEvent type = DownloadEvent::taskEnded;
    std::int32_t arg2 = 0;
    std::int32_t arg3 = 0;
    std::int32_t arg4 = 0;
};
// Hand a log line to the log routine.
struct DeliverLog {
    std::int32_t connection = 0;
    http::LogLevel level = http::LogLevel::progress;
    std::string text;
    std::string timeText;
};
// End the connections still running and close the file.
struct AllConnectionsEnded {};
// Drop what is queued; only Quit follows.
struct ShutDown {};
// Leave the task thread's loop.
struct Quit {};
} // namespace command

using Command = std::variant<command::StartConnection, command::DeliverEvent, command::DeliverLog,
                             command::AllConnectionsEnded, command::ShutDown, command::Quit>;

class CommandQueue {
public:
    // False once the queue is closed; the command is then dropped. Without wake, a waiting
    // task thread finds the command only when its pause ends or another command wakes it.
    bool push(Command command, bool wake = true);
    // Wakes a waiting task thread for the commands pushed without waking it.
    void wake();
    // The oldest command, waiting at most pause for one to arrive.
    std::optional<Command> pop(std::chrono::milliseconds pause);
    void discardAll();
    void close();

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<Command> commands_;
    bool open_ = true;
};

} // namespace engine
