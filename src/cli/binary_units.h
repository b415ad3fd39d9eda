#pragma once
// Sizes, rates and durations of the terminal's progress line, scaled for reading at a glance.

#include <cstdint>
#include <string>

// "512 B", "1.0 KiB", "118.0 MiB", "1.5 GiB": binary units with one decimal, the unit
// chosen so that the rounded number stays below 1024.
[[nodiscard]] std::string binarySizeText(std::int64_t bytes);

// "40.0 MiB/秒"
[[nodiscard]] std::string binaryRateText(std::int64_t bytesPerSecond);

// "3秒", "2分05秒", "1小时02分"
[[nodiscard]] std::string durationText(std::int64_t seconds);

// A time taken: tenths of a second below ten seconds ("0.4秒"), else as durationText.
[[nodiscard]] std::string elapsedText(double seconds);
