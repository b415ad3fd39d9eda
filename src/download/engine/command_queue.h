#pragma once
// The task's first-in first-out queue of commands, drained by the task thread alone.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace engine {

enum class CommandCode {
    startConnection,     // values[0]: further connections wanted (first connection only)
    deliverEvent,        // values: event type, arguments 2 to 4
    deliverLog,          // values[0]: connection, values[1]: level; text, timeText
    allConnectionsEnded, // end the connections still running and close the file
    shutDown,            // drop what is queued; only quit follows
    quit,                // leave the task thread's loop
};

struct Command {
    CommandCode code = CommandCode::quit;
    std::array<std::int32_t, 4> values{};
    std::string text;
    std::string timeText;
};

class CommandQueue {
public:
    // False once the queue is closed; the command is then dropped. Without wake, a waiting
    // task thread finds the command only when its pause ends or another command wakes it.
    bool push(Command command, bool wake = true);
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
