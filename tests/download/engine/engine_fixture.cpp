/*
 * Collects what an engine task reports during a test. Events and log lines go into one shared
 * state, guarded by a single mutex, which every callback handed out captures by shared pointer.
 * Queries copy the recorded vectors under that lock, and the waits poll those copies every 2 ms
 * until a deadline. programParam fills a task's values with a recorder's callbacks, fastTimings
 * shortens retries, and waitUntilIdle waits for the download object to let go of its task.
 */
#include "download/engine/engine_fixture.h"

#include "download/download_slot.h"
#include "platform/clock.h"

#include <mutex>

namespace enginetest {

using namespace std::chrono_literals;

// Held by shared pointer, so callbacks already given to the engine keep writing here even after
// the recorder is reassigned to a fresh one.
struct EventRecorder::State {
    mutable std::mutex lock;
    std::vector<RecordedEvent> events;
    std::vector<RecordedLog> logs;
    std::function<std::int32_t(const RecordedEvent&)> answer;
    std::function<void(const RecordedEvent&)> observer;
};

EventRecorder::EventRecorder() : state_(std::make_shared<State>()) {}

void EventRecorder::answerFileExists(std::function<std::int32_t(const RecordedEvent&)> answer) {
    std::lock_guard guard(state_->lock);
    state_->answer = std::move(answer);
}

void EventRecorder::onEvent(std::function<void(const RecordedEvent&)> observer) {
    std::lock_guard guard(state_->lock);
    state_->observer = std::move(observer);
}

EventCallback EventRecorder::eventCallback() const {
    return [state = state_](std::int32_t type, std::int32_t arg2, std::int32_t arg3,
                            std::int32_t arg4, std::int32_t task) {
        RecordedEvent event{type, arg2, arg3, arg4, task, std::this_thread::get_id()};
        // Both functions are copied under the lock and called outside it. An observer or answer
        // can then call events() or other locking members without deadlocking on the non-recursive
        // mutex.
        std::function<std::int32_t(const RecordedEvent&)> answer;
        std::function<void(const RecordedEvent&)> observer;
        {
            std::lock_guard guard(state->lock);
            answer = state->answer;
            observer = state->observer;
        }
        if (observer)
            observer(event);
        // Stays 0 for every event except fileExists, and for fileExists too when no answer is set.
        std::int32_t result = 0;
        if (type == number(DownloadEvent::fileExists) && answer)
            result = answer(event);
        // The event is stored only after the observer and answer return, so an observer never
        // finds it in events().
        std::lock_guard guard(state->lock);
        state->events.push_back(event);
        return result;
    };
}

LogCallback EventRecorder::logCallback() const {
    return [state = state_](std::int32_t connection, std::string_view timeText,
                            std::string_view message, std::int32_t level, std::int32_t) {
        std::lock_guard guard(state->lock);
        state->logs.push_back({connection, std::string(timeText), std::string(message), level});
    };
}

bool EventRecorder::waitForEnd(std::chrono::milliseconds limit) const {
    return waitForEvent(DownloadEvent::taskEnded, limit);
}

bool EventRecorder::waitForEvent(DownloadEvent type, std::chrono::milliseconds limit) const {
    auto deadline = platform::Clock::now() + limit;
    while (platform::Clock::now() < deadline) {
        if (!eventsOf(type).empty())
            return true;
        platform::sleepFor(2ms);
    }
    // One last check after the deadline, so an event stored during the final sleep still counts. A
    // zero limit gives just this check.
    return !eventsOf(type).empty();
}

std::vector<RecordedEvent> EventRecorder::events() const {
    std::lock_guard guard(state_->lock);
    return state_->events;
}

std::vector<RecordedEvent> EventRecorder::eventsOf(DownloadEvent type) const {
    std::vector<RecordedEvent> found;
    // events() returns a copy, so filtering needs no lock.
    for (const RecordedEvent& event : events())
        if (event.type == number(type))
            found.push_back(event);
    return found;
}

std::optional<RecordedEvent> EventRecorder::end() const {
    std::vector<RecordedEvent> ends = eventsOf(DownloadEvent::taskEnded);
    if (ends.empty())
        return std::nullopt;
    // When several taskEnded events exist, the latest one is returned.
    return ends.back();
}

std::vector<RecordedLog> EventRecorder::logs() const {
    std::lock_guard guard(state_->lock);
    return state_->logs;
}

bool EventRecorder::logged(std::string_view message) const {
    for (const RecordedLog& line : logs())
        if (line.message == message)
            return true;
    return false;
}

std::string EventRecorder::logText() const {
    std::string text;
    for (const RecordedLog& line : logs())
        text += "[" + std::to_string(line.connection) + "/" + std::to_string(line.level) + "] " +
                line.message + "\n";
    return text;
}

TaskParam programParam(std::string address, std::string localTarget,
                       const EventRecorder& recorder) {
    TaskParam param = makeStartupTaskParam();
    setPerDownloadValues(param, recorder.eventCallback());
    param.logCallback = recorder.logCallback();
    // Address and target are set last, overriding any values the earlier calls wrote.
    param.address = std::move(address);
    param.localTarget = std::move(localTarget);
    return param;
}

engine::EngineTimings fastTimings() {
    engine::EngineTimings timings;
    // All other timings keep their defaults.
    timings.retryWait = 20ms;
    return timings;
}

bool waitUntilIdle(Download& download, std::chrono::milliseconds limit) {
    auto deadline = platform::Clock::now() + limit;
    while (engine::holdsTask(download) && platform::Clock::now() < deadline)
        platform::sleepFor(2ms);
    // Checks again after the loop, so a task released right at the deadline still counts as idle.
    return !engine::holdsTask(download);
}

} // namespace enginetest
