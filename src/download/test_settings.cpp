/*
 * Reads non-negative whole numbers that tests set in the environment.
 */
#include "download/test_settings.h"

#include <cstdlib>

std::optional<long> testSettingNumber(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // "15ms" stops at 'm' and "-3" is negative, so both give nothing.
    if (*end != '\0' || value < 0)
        return std::nullopt;
    return value;
}

std::optional<std::chrono::milliseconds> testRetryWait() {
    if (std::optional<long> wait = testSettingNumber("SWFDL_TEST_RETRY_WAIT_MS"))
        return std::chrono::milliseconds(*wait);
    return std::nullopt;
}
