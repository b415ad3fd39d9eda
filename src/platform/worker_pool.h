#pragma once
// Threads kept for further bodies once theirs has returned: starting a thread costs more
// than the short downloads of a list take. No body ever waits for another: one is handed
// to an idle thread, or a new thread is started for it. Idle threads end after idleLife,
// or at once when the pool goes.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace platform {

struct BodyEnd;

// A body running on a thread of its own or on a pool's: join waits until it has returned.
class RunningBody {
public:
    RunningBody() = default;
    explicit RunningBody(std::thread thread) : thread_(std::move(thread)) {}
    explicit RunningBody(std::shared_ptr<BodyEnd> end) : end_(std::move(end)) {}
    ~RunningBody() { join(); }
    RunningBody(RunningBody&&) noexcept = default;
    RunningBody& operator=(RunningBody&& other) noexcept;
    RunningBody(const RunningBody&) = delete;
    RunningBody& operator=(const RunningBody&) = delete;

    bool joinable() const { return thread_.joinable() || end_ != nullptr; }
    void join();
    // The body runs on unwatched.
    void detach();

private:
    std::thread thread_;
    std::shared_ptr<BodyEnd> end_;
};

class WorkerPool {
public:
    explicit WorkerPool(std::chrono::milliseconds idleLife = std::chrono::seconds(2));
    // Idle threads end; running bodies run on to their end.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Nothing when no thread is idle and the system cannot start one.
    std::optional<RunningBody> start(std::function<void()> body);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// On one of the pool's threads when there is a pool, else on a thread of its own; nothing
// when the system cannot start a thread.
std::optional<RunningBody> startBody(WorkerPool* pool, std::function<void()> body);

} // namespace platform
