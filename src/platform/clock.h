#pragma once
// The monotonic millisecond clock and sleeping; the same on every system.

#include <chrono>
#include <thread>

namespace platform {

using Clock = std::chrono::steady_clock;

inline void sleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

} // namespace platform
