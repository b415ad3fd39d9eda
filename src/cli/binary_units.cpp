/*
 * Formats byte counts in binary units with one decimal and rates as sizes per second. Durations
 * are given in seconds, minutes and hours, and elapsed times below ten seconds in tenths.
 */
#include "cli/binary_units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

std::string withOneDecimal(double value, const char* unit) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f %s", value, unit);
    return text.data();
}

std::string twoDigits(std::int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

} // namespace

std::string binarySizeText(std::int64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    constexpr std::array<const char*, 5> units{"KiB", "MiB", "GiB", "TiB", "PiB"};
    // Example: 1572864 bytes give 1536 KiB; round(15360) is at least 10240, so one division gives
    // 1.5 in MiB.
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // 1023.96 KiB would print as "1024.0 KiB".
    while (std::round(value * 10) >= 10240 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    return withOneDecimal(value, units[unit]);
}

std::string binaryRateText(std::int64_t bytesPerSecond) {
    return binarySizeText(bytesPerSecond) + "/秒";
}

std::string durationText(std::int64_t seconds) {
    if (seconds < 60)
        return std::to_string(seconds) + "秒";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + "分" + twoDigits(seconds % 60) + "秒";
    // Above an hour the seconds are dropped: 3725 gives hours 1 and minutes 02.
    return std::to_string(seconds / 3600) + "小时" + twoDigits(seconds / 60 % 60) + "分";
}

std::string elapsedText(double seconds) {
    // From 9.95 upward one decimal would print 10.0, so those times go to whole seconds instead;
    // negative times show as 0.0.
    if (seconds < 9.95) {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "%.1f秒", std::max(seconds, 0.0));
        return text.data();
    }
    return durationText(std::llround(seconds));
}
