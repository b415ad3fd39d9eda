#pragma once
// Helpers for engine tests: a recorder for events and log lines, the settings the program
// uses, and short waits.

#include "download/download.h"
#include "download/engine/engine_constants.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace enginetest {

struct RecordedEvent {
    std::int32_t type = 0;
    std::int32_t arg2 = 0;
    std::int32_t arg3 = 0;
    std::int32_t arg4 = 0;
    std::int32_t task = 0;
    std::thread::id thread;
};

struct RecordedLog {
    std::int32_t connection = 0;
    std::string timeText;
    std::string message;
    std::int32_t level = 0;
};

// Collects what a task reports; safe to use from the engine's threads.
class EventRecorder {
public:
    EventRecorder();

    // How event 18 is answered (0 when not set).
    void answerFileExists(std::function<std::int32_t(const RecordedEvent&)> answer);
    // Called on the engine thread for every event, before it is recorded.
    void onEvent(std::function<void(const RecordedEvent&)> observer);

    EventCallback eventCallback() const;
    LogCallback logCallback() const;

    [[nodiscard]] bool waitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    [[nodiscard]] bool
    waitForEvent(DownloadEvent type,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    std::vector<RecordedEvent> events() const;
    std::vector<RecordedEvent> eventsOf(DownloadEvent type) const;
    std::optional<RecordedEvent> end() const;
    std::vector<RecordedLog> logs() const;
    bool logged(std::string_view message) const;
    std::string logText() const; // every line, for failure messages

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The values the program writes before each download, with a recorder's routines.
TaskParam programParam(std::string address, std::string localTarget, const EventRecorder& recorder);

// Waits short enough for tests: retries after 20 ms.
engine::EngineTimings fastTimings();

// Polls until the object no longer refers to a task.
[[nodiscard]] bool waitUntilIdle(Download& download,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20));

// The number of the event type, as the routine receives it.
constexpr std::int32_t number(DownloadEvent type) {
    return static_cast<std::int32_t>(type);
}

// The numbers of the event types, in order, as a recorded sequence holds them.
inline std::vector<std::int32_t> numbers(std::initializer_list<DownloadEvent> types) {
    std::vector<std::int32_t> all;
    for (DownloadEvent type : types)
        all.push_back(number(type));
    return all;
}

} // namespace enginetest
