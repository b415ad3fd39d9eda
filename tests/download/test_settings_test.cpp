/*
 * Checks that testSettingNumber reads an environment variable as a whole number of at least zero,
 * and gives nothing for empty, negative, suffixed or non-numeric text. It also checks that
 * testRetryWait reads SWFDL_TEST_RETRY_WAIT_MS as milliseconds.
 */
#include "download/test_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* variable = "SWFDL_TEST_SETTINGS_PROBE";

// Sets the variable for this process on either platform, overwriting any earlier value.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

} // namespace

TEST(TestSettings, OnlyAWholeNumberOfAtLeastZeroCounts) {
    struct Case {
        const char* text;
        std::optional<long> number;
    };
    for (const Case& c : {
             Case{"250",  250L        },
             Case{"0",    0L          },
             Case{"",     std::nullopt},
             Case{"-1",   std::nullopt},
             Case{"12ms", std::nullopt},
             Case{"x",    std::nullopt}
    }) {
        setVariable(variable, c.text);
        EXPECT_EQ(testSettingNumber(variable), c.number) << '"' << c.text << '"';
    }
    // Reset to empty, which the "" case shows reads as no number, so later tests are not affected.
    setVariable(variable, "");
}

TEST(TestSettings, RetryWaitComesFromItsVariable) {
    setVariable("SWFDL_TEST_RETRY_WAIT_MS", "40");
    EXPECT_EQ(testRetryWait(), std::chrono::milliseconds(40));
    setVariable("SWFDL_TEST_RETRY_WAIT_MS", "");
    EXPECT_EQ(testRetryWait(), std::nullopt);
}
