/*
 * Checks the worker pool: reuse of one thread by bodies run one after another, progress when
 * bodies wait on bodies they started on the same pool, a body that outlives its pool, and starting
 * with no pool. Each start returns an optional RunningBody, which the test must get and join.
 */
#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counted per thread: an identity could be handed on to a new thread once an old one ended.
thread_local int bodiesOnThisThread = 0;

TEST(WorkerPool, BodiesOneAfterAnotherShareAThread) {
    platform::WorkerPool pool(std::chrono::minutes(1));
    std::atomic<int> most{0};
    for (int i = 0; i < 20; ++i) {
        // Each body counts the bodies its thread has run so far and raises most to that count; a
        // failed compare-exchange reloads seen, so the loop ends once most holds at least count.
        std::optional<platform::RunningBody> body = pool.start([&] {
            const int count = ++bodiesOnThisThread;
            for (int seen = most; count > seen && !most.compare_exchange_weak(seen, count);) {
            }
        });
        ASSERT_TRUE(body);
        body->join();
    }
    // Twenty bodies started and joined one at a time must put at least ten on one thread.
    EXPECT_GE(most, 10);
}

// A task waits for its connections, which it starts on the same pool: no body may wait
// behind another, however many run at once.
TEST(WorkerPool, ABodyWaitingForOthersItStartedIsNeverKeptFromThem) {
    platform::WorkerPool pool;
    std::atomic<int> done{0};
    std::vector<platform::RunningBody> outer;
    for (int task = 0; task < 4; ++task) {
        std::optional<platform::RunningBody> body = pool.start([&] {
            std::vector<platform::RunningBody> inner;
            for (int connection = 0; connection < 5; ++connection) {
                std::optional<platform::RunningBody> started = pool.start([&] {
                    std::this_thread::sleep_for(5ms);
                    ++done;
                });
                if (started)
                    inner.push_back(std::move(*started));
            }
            for (platform::RunningBody& each : inner)
                each.join();
        });
        ASSERT_TRUE(body);
        outer.push_back(std::move(*body));
    }
    // Joining from another thread lets a bounded wait report a body stuck behind another as a
    // failure.
    auto joined = std::async(std::launch::async, [&] {
        for (platform::RunningBody& each : outer)
            each.join();
    });
    ASSERT_EQ(joined.wait_for(10s), std::future_status::ready) << "a body waits behind another";
    EXPECT_EQ(done, 20);
}

TEST(WorkerPool, ABodyOutlivesItsPoolAndIsStillJoined) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ran{false};
    std::optional<platform::RunningBody> body;
    {
        platform::WorkerPool pool(10ms);
        // The body holds its own copy of the shared future and blocks on it until after the pool
        // is destroyed.
        body = pool.start([&, released] {
            released.wait();
            ran = true;
        });
        ASSERT_TRUE(body);
    }
    release.set_value();
    body->join();
    EXPECT_TRUE(ran);
}

TEST(WorkerPool, WithoutAPoolEachBodyHasAThreadOfItsOwn) {
    std::thread::id first, second;
    std::optional<platform::RunningBody> a =
        platform::startBody(nullptr, [&] { first = std::this_thread::get_id(); });
    ASSERT_TRUE(a);
    a->join();
    std::optional<platform::RunningBody> b =
        platform::startBody(nullptr, [&] { second = std::this_thread::get_id(); });
    ASSERT_TRUE(b);
    b->join();
    // Both bodies must run off the calling thread.
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_NE(second, std::this_thread::get_id());
}

} // namespace
