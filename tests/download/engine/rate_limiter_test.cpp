/*
 * Tests RateLimiter, built with a rate in bytes per second, from which threads take byte grants.
 * take gets a wanted count, a stop predicate and a wait step, and returns the bytes granted, which
 * is 0 once stopped; giveBack returns tokens. The tests check the cap on one grant, the rate
 * shared by three threads, and stopping a caller that waits.
 */
#include "download/engine/rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RateLimiter, GrantsAtMostATenthOfASecondAtOnce) {
    // At 1000 bytes per second a tenth of a second is 100 bytes, the cap that the request for 5000
    // is cut to below.
    engine::RateLimiter limiter(1000);
    const auto never = [] { return false; };
    EXPECT_EQ(limiter.take(50, never, 10ms), 50u);
    EXPECT_EQ(limiter.take(5000, never, 10ms), 100u); // the bucket's depth
}

TEST(RateLimiter, ThreadsShareTheRateEvenlyAndNoMore) {
    // The rate is 409600 bytes per second, and each thread asks for 16384 at a time.
    constexpr std::int64_t rate = 400 * 1024;
    engine::RateLimiter limiter(rate);
    std::atomic<bool> done{false};
    std::vector<std::int64_t> taken(3, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < taken.size(); ++i)
        threads.emplace_back([&, i] {
            // Each thread adds only to its own element of taken, so the counts need no lock.
            while (!done)
                taken[i] += static_cast<std::int64_t>(limiter.take(
                    16384, [&] { return done.load(); }, 10ms));
        });
    const auto started = Clock::now();
    std::this_thread::sleep_for(1500ms);
    done = true;
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // For a run of 1.5 s the upper bound below is 614400 + 40960 + 16384 = 671744 bytes: the rate,
    // the bucket of a tenth of the rate, and one request.
    std::int64_t total = 0;
    for (const std::int64_t bytes : taken)
        total += bytes;
    // The rate plus the full bucket at the start; a loaded machine may give less, never more.
    EXPECT_LE(static_cast<double>(total), rate * seconds + rate / 10.0 + 16384);
    EXPECT_GE(static_cast<double>(total), rate * 1.0);
    for (const std::int64_t bytes : taken) {
        // Each share must lie within total/12 and one request of a third; for a total of 614400
        // that is between 137216 and 272384 bytes.
        EXPECT_GE(bytes, total / 3 - total / 12 - 16384) << "an uneven share";
        EXPECT_LE(bytes, total / 3 + total / 12 + 16384) << "an uneven share";
    }
}

TEST(RateLimiter, StopEndsAWaitPromptlyAndLetsTheNextIn) {
    engine::RateLimiter limiter(1000);
    const auto never = [] { return false; };
    ASSERT_EQ(limiter.take(100, never, 10ms), 100u); // empties the bucket
    std::atomic<bool> stop{false};
    // Starting at 1 means the 0 checked later can only come from take.
    std::size_t stoppedGrant = 1;
    std::thread waiting([&] {
        stoppedGrant = limiter.take(
            100, [&] { return stop.load(); }, 10ms);
    });
    // Refilling 100 bytes at 1000 per second takes 100 ms, so after 30 ms the thread is still
    // waiting.
    std::this_thread::sleep_for(30ms);
    const auto stopped = Clock::now();
    stop = true;
    waiting.join();
    EXPECT_EQ(stoppedGrant, 0u);
    EXPECT_LT(Clock::now() - stopped, 500ms); // a step is 10 ms; loose for a busy machine
    // The stopped caller's turn is gone: the next one gets its tokens.
    limiter.giveBack(100);
    EXPECT_EQ(limiter.take(100, never, 10ms), 100u);
}

} // namespace
