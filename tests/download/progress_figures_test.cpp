/*
 * Tests the number texts shown in the download status. formatStatusNumber rounds to two decimals,
 * with halves going away from zero, then prints up to 13 significant digits without trailing
 * zeros. The size texts divide bytes by 1048576 (Mb) or 1024 (KB, and kb/秒 for speed) before
 * formatting. progressPercent gives a whole percentage that is neither capped nor floored, and is
 * zero when the total is unknown.
 */
#include "download/progress_figures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusNumber, RoundsHalvesAwayFromZeroThenPrintsThirteenDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // Worked cases: 1.00499 stays 1 while 1.005 goes up to 1.01, and 0.994 gives 0.99 but 0.995
    // gives 1. 1000/1024 = 0.9765625 prints 0.98, and 1023/1024 = 0.99902 rounds up to 1. 1e15 has
    // more than 13 digits and so switches to exponent form.
    const Case cases[] = {
        {0,                   "0"           },
        {1.005,               "1.01"        }, // 100.49999999999999 in double, still a half
        {2.675,               "2.68"        },
        {-1.005,              "-1.01"       },
        {1536.0 / 1024,       "1.5"         },
        {1000.0 / 1024,       "0.98"        },
        {1023.0 / 1024,       "1"           },
        {0.994,               "0.99"        },
        {0.995,               "1"           },
        {1.00499,             "1"           },
        {0.125,               "0.13"        },
        {5120,                "5120"        },
        {-0.001,              "0"           }, // no "-0"
        {123456789.125,       "123456789.13"},
        {1e15,                "1e+15"       },
        {1048576.0 / 1048576, "1"           },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatStatusNumber(c.value), c.text);
    }
}

TEST(StatusNumber, ValueTextsCarryTheirUnits) {
    // 1048576 bytes are 1Mb and 524288 are half of that; zero prints plainly as "0Mb".
    EXPECT_EQ(totalSizeText(1048576), "1Mb");
    EXPECT_EQ(totalSizeText(524288), "0.5Mb");
    EXPECT_EQ(totalSizeText(0), "0Mb");
    // 1536 / 1024 = 1.5, and 1000 / 1024 = 0.977 rounds to 0.98.
    EXPECT_EQ(downloadedText(1536), "1.5KB");
    EXPECT_EQ(downloadedText(1000), "0.98KB");
    EXPECT_EQ(downloadedText(1023), "1KB");
    EXPECT_EQ(downloadedText(0), "0KB");
    // The speed uses the same 1024 divisor as downloadedText and differs only in its unit.
    EXPECT_EQ(speedText(1536), "1.5kb/秒");
    EXPECT_EQ(speedText(0), "0kb/秒");
}

// Counts past 2^31 and 2^32, as a 64-bit build reports them, keep every digit.
TEST(StatusNumber, ValueTextsOfSizesPastTwoAndFourGiB) {
    // 10737430585 is 10737418240 (10240 MiB) plus 12345 bytes. 12345 / 1048576 = 0.0118, which
    // rounds to 10240.01.
    EXPECT_EQ(totalSizeText(2147483648.0), "2048Mb");
    EXPECT_EQ(totalSizeText(10737430585.0), "10240.01Mb");
    EXPECT_EQ(downloadedText(2147483648), "2097152KB");
    // 4294968832 is 2^32 + 1536, so dividing by 1024 gives 4194304 + 1.5.
    EXPECT_EQ(downloadedText(4294968832), "4194305.5KB");
    EXPECT_EQ(downloadedText(5368709120), "5242880KB");
    // 2147484672 is 2^31 + 1024, which is 2097152 + 1 = 2097153 kb.
    EXPECT_EQ(speedText(2147484672), "2097153kb/秒");
    EXPECT_EQ(speedText(4294967296), "4194304kb/秒");
}

TEST(StatusNumber, PercentTruncatesAndIsZeroWithoutASize) {
    struct Case {
        std::int64_t downloaded;
        double total;
        std::int64_t percent;
    };
    // 2/3 gives 66 (truncated, not rounded), 150 of 100 gives 150, a total of 0 gives 0, and -5
    // passes through. 2147483647 * 100 = 214748364700 must fit in 64 bits. 8589934591 of
    // 8589934592 is 99.99..., which truncates to 99.
    const Case cases[] = {
        {37,          100,           37          },
        {2,           3,             66          },
        {150,         100,           150         },
        {0,           0,             0           },
        {1,           0,             0           },
        {-5,          100,           -5          },
        {1073741824,  1073741824,    100         },
        {2147483647,  1,             214748364700},
        {2147483648,  3221225472.0,  66          },
        {4294967296,  8589934592.0,  50          },
        {8589934591,  8589934592.0,  99          },
        {10737430585, 10737430585.0, 100         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.downloaded) + "/" + std::to_string(c.total));
        EXPECT_EQ(progressPercent(c.downloaded, c.total), c.percent);
    }
}

} // namespace
