#include "platform/worker_pool.h"

#include "platform/thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace platform {

struct BodyEnd {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;

    void mark() {
        {
            std::lock_guard guard(lock);
            done = true;
        }
        ended.notify_all();
    }
    void wait() {
        std::unique_lock guard(lock);
        ended.wait(guard, [this] { return done; });
    }
};

struct WorkerPool::Shared {
    struct Job {
        std::function<void()> body;
        std::shared_ptr<BodyEnd> end;
    };
    std::mutex lock;
    std::condition_variable work;
    std::deque<Job> jobs;
    int idle = 0;
    bool closing = false;
    std::chrono::milliseconds idleLife;
};

namespace {

using Shared = WorkerPool::Shared;

// A pool thread: bodies one after another, until none comes for idleLife or the pool goes.
// It counts itself idle before it tells that its body has ended, so that whoever waited for
// that end and starts the next body finds it.
void serve(const std::shared_ptr<Shared>& shared) {
    std::unique_lock guard(shared->lock);
    ++shared->idle;
    for (;;) {
        shared->work.wait_for(guard, shared->idleLife,
                              [&] { return !shared->jobs.empty() || shared->closing; });
        --shared->idle;
        if (shared->jobs.empty())
            return;
        Shared::Job job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        guard.unlock();
        job.body();
        job.body = nullptr; // what the body holds goes before its end is told
        guard.lock();
        ++shared->idle;
        guard.unlock();
        job.end->mark();
        guard.lock();
    }
}

} // namespace

RunningBody& RunningBody::operator=(RunningBody&& other) noexcept {
    join();
    thread_ = std::move(other.thread_);
    end_ = std::move(other.end_);
    return *this;
}

void RunningBody::join() {
    if (thread_.joinable())
        thread_.join();
    if (end_)
        std::exchange(end_, nullptr)->wait();
}

void RunningBody::detach() {
    if (thread_.joinable())
        thread_.detach();
    end_.reset();
}

WorkerPool::WorkerPool(std::chrono::milliseconds idleLife) : shared_(std::make_shared<Shared>()) {
    shared_->idleLife = idleLife;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->closing = true;
    }
    shared_->work.notify_all();
}

// Every waiting job has an idle thread of its own, or gets a new one: a body that waits for
// another (a task for its connections) never waits behind it.
std::optional<RunningBody> WorkerPool::start(std::function<void()> body) {
    auto end = std::make_shared<BodyEnd>();
    std::unique_lock guard(shared_->lock);
    shared_->jobs.push_back({std::move(body), end});
    if (shared_->idle >= static_cast<int>(shared_->jobs.size())) {
        guard.unlock();
        shared_->work.notify_one();
        return RunningBody(std::move(end));
    }
    std::optional<std::thread> thread = startThread([shared = shared_] { serve(shared); });
    if (!thread) {
        shared_->jobs.pop_back();
        return std::nullopt;
    }
    thread->detach();
    return RunningBody(std::move(end));
}

std::optional<RunningBody> startBody(WorkerPool* pool, std::function<void()> body) {
    if (pool)
        return pool->start(std::move(body));
    std::optional<std::thread> thread = startThread(std::move(body));
    if (!thread)
        return std::nullopt;
    return RunningBody(std::move(*thread));
}

} // namespace platform
