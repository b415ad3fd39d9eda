#pragma once
// The downloaded length and the speed counter of a task, guarded by the task lock.

#include <cstdint>
#include <limits>
#include <mutex>

namespace engine {

class TransferCounters {
public:
    void add(std::int64_t bytes) {
        std::lock_guard guard(taskLock_);
        downloaded_ += bytes;
        sinceLastSpeed_ += bytes;
    }

    std::int32_t downloadedLength() const {
        std::lock_guard guard(taskLock_);
        return clamped(downloaded_);
    }

    // Reads the speed counter and sets it to 0 in one step, so no bytes fall between.
    std::int32_t takeSpeed() {
        std::lock_guard guard(taskLock_);
        std::int64_t speed = sinceLastSpeed_;
        sinceLastSpeed_ = 0;
        return clamped(speed);
    }

private:
    static std::int32_t clamped(std::int64_t value) {
        constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(value > highest ? highest : value);
    }

    mutable std::mutex taskLock_;
    std::int64_t downloaded_ = 0;
    std::int64_t sinceLastSpeed_ = 0;
};

} // namespace engine
