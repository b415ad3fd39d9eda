#pragma once
// The number format of the progress display, and the value texts built with it. Texts
// are in the program's code page (the literals follow the build's character set).

#include <cstdint>
#include <string>

// v rounded to two decimals, halves away from zero; a product that falls just short of
// a half only through double precision still rounds up (1.005 gives 1.01).
[[nodiscard]] double roundToHundredths(double v);

// The rounded value written as "%.13g": 1.5, 0.98, 5120, 0. A result of zero never
// carries a minus sign.
[[nodiscard]] std::string formatStatusNumber(double v);

// Value texts of the display: total size in Mb, downloaded amount in KB, speed in kb/秒.
[[nodiscard]] std::string totalSizeText(double totalBytes);
[[nodiscard]] std::string downloadedText(std::int64_t bytes);
[[nodiscard]] std::string speedText(std::int64_t bytesPerSecond);

// downloaded / total × 100 truncated toward zero; 0 when the quotient is not finite.
[[nodiscard]] std::int64_t progressPercent(std::int64_t downloaded, double totalBytes);
