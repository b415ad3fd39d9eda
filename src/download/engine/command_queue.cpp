/*
 * A mutex-guarded deque with a condition variable. Any thread may push, and the task thread pops
 * with a bounded wait. Once closed, the queue rejects pushes and drops what it held.
 */
#include "download/engine/command_queue.h"

namespace engine {

bool CommandQueue::push(Command command, bool wake) {
    {
        std::lock_guard guard(lock_);
        if (!open_)
            return false;
        commands_.push_back(std::move(command));
    }
    if (wake)
        arrived_.notify_one();
    return true;
}

void CommandQueue::wake() {
    { std::lock_guard guard(lock_); }
    arrived_.notify_one();
}

std::optional<Command> CommandQueue::pop(std::chrono::milliseconds pause) {
    std::unique_lock guard(lock_);
    // The predicate absorbs spurious wakeups. A timeout with nothing queued yields nullopt.
    if (commands_.empty())
        arrived_.wait_for(guard, pause, [this] { return !commands_.empty(); });
    if (commands_.empty())
        return std::nullopt;
    Command command = std::move(commands_.front());
    commands_.pop_front();
    return command;
}

void CommandQueue::discardAll() {
    std::lock_guard guard(lock_);
    commands_.clear();
}

void CommandQueue::close() {
    std::lock_guard guard(lock_);
    open_ = false;
    commands_.clear();
}

} // namespace engine
