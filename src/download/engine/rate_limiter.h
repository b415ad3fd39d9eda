#pragma once
// A limit on the bytes per second of all a task's connections together: a token bucket
// they share. Tokens come in at the rate and the bucket holds a tenth of a second's worth,
// so that a pause never turns into a burst; the connections take their turns in the order
// they asked, each for at most one bucket, so that they share the rate evenly.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace engine {

class RateLimiter {
public:
    explicit RateLimiter(std::int64_t bytesPerSecond);

    // Waits for this caller's turn and for the tokens, then takes them: wanted bytes, or
    // one bucket when wanted is more. 0 when stop said so first; it is asked at least
    // every step.
    [[nodiscard]] std::size_t take(std::size_t wanted, const std::function<bool()>& stop,
                                   std::chrono::milliseconds step);
    // Tokens taken but not used (fewer bytes had arrived) go back to the bucket.
    void giveBack(std::size_t unused);

private:
    using Clock = std::chrono::steady_clock;
    void refill(Clock::time_point now);

    const double rate_;  // bytes per second
    const double depth_; // the most the bucket holds
    std::mutex lock_;
    std::condition_variable changed_;
    double tokens_;
    Clock::time_point refilled_;
    std::deque<std::uint64_t> turns_; // the callers waiting, the first one's turn first
    std::uint64_t nextTurn_ = 0;
};

} // namespace engine
