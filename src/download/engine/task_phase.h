#pragma once
// A task's life: the phases it passes through, what moves it from one to the next, and
// the table of moves in one place. Every thread reads the phase; the caller's stop, a
// connection's "the server's file changed" and the task thread's own steps move it.

#include <atomic>
#include <cstdint>
#include <optional>

namespace engine {

enum class TaskPhase : std::uint8_t {
    running,       // connections start and transfer
    fileChanged,   // a reply showed another file on the server: the connections wind down
    stopping,      // the caller stopped it: the connections end at once
    ending,        // no connection runs any more (or all are told to end): the file closes
    endingStopped, // the same, the caller having stopped it
    ended,         // the end is reported; the task is gone for its caller
};

enum class TaskHappening : std::uint8_t {
    serverFileChanged, // a connection saw another file on the server
    stopRequested,     // the caller stops the task
    endingBegun,       // the task thread begins to close the task
    endReported,       // the task thread has reported the end
};

// The phase a happening moves a task to: the same phase where it changes nothing, none
// where it cannot come in that phase (a fault in the engine).
constexpr std::optional<TaskPhase> phaseAfter(TaskPhase phase, TaskHappening happening) {
    using P = TaskPhase;
    switch (happening) {
    case TaskHappening::serverFileChanged:
        return phase == P::running ? P::fileChanged : phase;
    case TaskHappening::stopRequested:
        switch (phase) {
        case P::running:
        case P::fileChanged:
            return P::stopping;
        case P::ending:
            return P::endingStopped;
        case P::stopping:
        case P::endingStopped:
        case P::ended:
            return phase;
        }
        break;
    case TaskHappening::endingBegun:
        switch (phase) {
        case P::running:
        case P::fileChanged:
            return P::ending;
        case P::stopping:
            return P::endingStopped;
        default:
            return std::nullopt;
        }
    case TaskHappening::endReported:
        if (phase == P::ending || phase == P::endingStopped)
            return P::ended;
        return std::nullopt;
    }
    return std::nullopt;
}

// Anything but running: the connections are to end.
constexpr bool windsDown(TaskPhase phase) {
    return phase != TaskPhase::running;
}

// The task thread has begun to close the task, or has closed it.
constexpr bool endingBegun(TaskPhase phase) {
    return phase == TaskPhase::ending || phase == TaskPhase::endingStopped ||
           phase == TaskPhase::ended;
}

// The caller stopped the task (before it ended).
constexpr bool stoppedByCaller(TaskPhase phase) {
    return phase == TaskPhase::stopping || phase == TaskPhase::endingStopped;
}

// The phase, shared between the threads; moves only as phaseAfter allows.
class TaskLife {
public:
    TaskPhase phase() const { return phase_.load(); }
    // Moves by the happening and returns the phase it moved from. A happening that cannot
    // come in the phase is a fault: it stops a debug build and changes nothing otherwise.
    TaskPhase undergo(TaskHappening happening);

private:
    std::atomic<TaskPhase> phase_{TaskPhase::running};
};

} // namespace engine
