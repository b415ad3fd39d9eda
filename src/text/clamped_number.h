#pragma once
// Sizes and counts the engine keeps in 64 bits, handed to interfaces that take 32.

#include <algorithm>
#include <cstdint>
#include <limits>

// value, or the nearest 32-bit value when it does not fit.
[[nodiscard]] constexpr std::int32_t clampedToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
