/*
 * Rounds to hundredths and prints with %.13g. The status texts first divide bytes by 1024 or by
 * 1048576.
 */
#include "download/progress_figures.h"

#include <cmath>
#include <cstdio>

double roundToHundredths(double v) {
    if (v == 0)
        return 0;
    // The nudge lets 100.49999999999999 (1.005 × 100 in double) count as the half it
    // stands for.
    const double scaled = std::fabs(v) * 100 + 1e-12;
    double whole = 0;
    const double fraction = std::modf(scaled, &whole);
    // Halves round up on the magnitude and copysign restores the sign: -0.125 becomes 12.5, then
    // 13, then -0.13.
    const double rounded = (fraction >= 0.5 ? whole + 1 : whole) / 100;
    return std::copysign(rounded, v);
}

std::string formatStatusNumber(double v) {
    double rounded = roundToHundredths(v);
    // A tiny negative such as -0.001 rounds to -0.
    if (rounded == 0)
        rounded = 0; // drops the sign of -0
    char text[40];
    std::snprintf(text, sizeof text, "%.13g", rounded);
    return text;
}

std::string totalSizeText(double totalBytes) {
    // For example, 1572864 bytes gives "1.5Mb".
    return formatStatusNumber(totalBytes / 1048576) + "Mb";
}

std::string downloadedText(std::int64_t bytes) {
    return formatStatusNumber(static_cast<double>(bytes) / 1024) + "KB";
}

std::string speedText(std::int64_t bytesPerSecond) {
    return formatStatusNumber(static_cast<double>(bytesPerSecond) / 1024) + "kb/秒";
}

std::int64_t progressPercent(std::int64_t downloaded, double totalBytes) {
    const double percent = static_cast<double>(downloaded) / totalBytes * 100;
    // A total of 0 gives infinity or NaN.
    if (!std::isfinite(percent))
        return 0;
    return static_cast<std::int64_t>(std::trunc(percent));
}
