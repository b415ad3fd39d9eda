#include "download/engine/rate_limiter.h"

#include <algorithm>

namespace engine {

namespace {

// A tenth of a second of the rate: deep enough that a thread woken a little late loses
// nothing, shallow enough that no burst overshoots the rate for long.
constexpr double bucketSeconds = 0.1;

} // namespace

RateLimiter::RateLimiter(std::int64_t bytesPerSecond)
    : rate_(static_cast<double>(std::max<std::int64_t>(bytesPerSecond, 1))),
      depth_(std::max(rate_ * bucketSeconds, 1.0)), tokens_(depth_), refilled_(Clock::now()) {}

void RateLimiter::refill(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    tokens_ = std::min(depth_, tokens_ + seconds * rate_);
    refilled_ = now;
}

std::size_t RateLimiter::take(std::size_t wanted, const std::function<bool()>& stop,
                              std::chrono::milliseconds step) {
    const auto grant = static_cast<std::size_t>(std::min(static_cast<double>(wanted), depth_));
    if (grant == 0)
        return 0;
    std::unique_lock guard(lock_);
    const std::uint64_t turn = nextTurn_++;
    turns_.push_back(turn);
    for (;;) {
        if (stop()) {
            turns_.erase(std::find(turns_.begin(), turns_.end(), turn));
            changed_.notify_all();
            return 0;
        }
        refill(Clock::now());
        const bool first = turns_.front() == turn;
        const double missing = static_cast<double>(grant) - tokens_;
        if (first && missing <= 0) {
            tokens_ -= static_cast<double>(grant);
            turns_.pop_front();
            changed_.notify_all();
            return grant;
        }
        // The first waits until its tokens have come in; the others until their turn.
        auto wait = step;
        if (first)
            wait = std::min(step, std::chrono::ceil<std::chrono::milliseconds>(
                                      std::chrono::duration<double>(missing / rate_)));
        changed_.wait_for(guard, std::max(wait, std::chrono::milliseconds(1)));
    }
}

void RateLimiter::giveBack(std::size_t unused) {
    if (unused == 0)
        return;
    std::lock_guard guard(lock_);
    refill(Clock::now());
    tokens_ = std::min(depth_, tokens_ + static_cast<double>(unused));
    changed_.notify_all();
}

} // namespace engine
