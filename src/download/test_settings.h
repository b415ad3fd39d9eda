#pragma once
// Settings that only tests give, through the environment, so that a download under many
// faults takes seconds instead of minutes. Unset in normal use, and then nothing changes.

#include <chrono>
#include <optional>

// A whole number of at least 0 from the environment variable name, or nothing when it is
// unset, empty or anything else.
[[nodiscard]] std::optional<long> testSettingNumber(const char* name);

// SWFDL_TEST_RETRY_WAIT_MS: the pause before a retry, in both front ends.
[[nodiscard]] std::optional<std::chrono::milliseconds> testRetryWait();
