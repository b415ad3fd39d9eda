#pragma once
// The downloaded length and the speed counter of a task, guarded by the task lock.

#include <cstdint>
#include <mutex>

namespace engine {

class TransferCounters {
public:
    void add(std::int64_t bytes) {
        std::lock_guard guard(taskLock_);
        downloaded_ += bytes;
        sinceLastSpeed_ += bytes;
    }

    std::int64_t downloadedLength() const {
        std::lock_guard guard(taskLock_);
        return downloaded_;
    }

    // Reads the speed counter and sets it to 0 in one step, so no bytes fall between.
    std::int64_t takeSpeed() {
        std::lock_guard guard(taskLock_);
        std::int64_t speed = sinceLastSpeed_;
        sinceLastSpeed_ = 0;
        return speed;
    }

private:
    mutable std::mutex taskLock_;
    std::int64_t downloaded_ = 0;
    std::int64_t sinceLastSpeed_ = 0;
};

} // namespace engine
