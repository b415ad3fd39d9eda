/*
 * Tests the size, rate and duration texts of binarySizeText, binaryRateText, durationText and
 * elapsedText, with the expected output for each input.
 */
#include "cli/binary_units.h"

#include <gtest/gtest.h>

namespace {

TEST(BinaryUnits, SizesScaleToTheUnitThatKeepsTheNumberBelow1024) {
    // 1048524 / 1024 = 1023.94, shown as "1023.9 KiB"; 1610612736 / 2^30 = 1.5 exactly.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0,          "0 B"       },
        {1023,       "1023 B"    },
        {1024,       "1.0 KiB"   },
        {1536,       "1.5 KiB"   },
        {1048524,    "1023.9 KiB"},
        {1048575,    "1.0 MiB"   }, // 1023.999 KiB would round to "1024.0 KiB"
        {123731968,  "118.0 MiB" },
        {268435456,  "256.0 MiB" },
        {1610612736, "1.5 GiB"   },
        {5LL << 40,  "5.0 TiB"   },
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(binarySizeText(bytes), text);
    }
    EXPECT_EQ(binaryRateText(41943040), "40.0 MiB/秒");
    EXPECT_EQ(binaryRateText(0), "0 B/秒");
}

TEST(BinaryUnits, DurationsReadAsSecondsMinutesOrHours) {
    // Below 60 only seconds are shown, below 3600 minutes with two-digit seconds, and from then on
    // hours with two-digit minutes. The seconds are dropped, as 3725 shows: it is 1 hour, 2
    // minutes and 5 seconds, shown as "1小时02分".
    const std::pair<std::int64_t, const char*> cases[] = {
        {0,     "0秒"         },
        {3,     "3秒"         },
        {59,    "59秒"        },
        {60,    "1分00秒"    },
        {125,   "2分05秒"    },
        {3599,  "59分59秒"   },
        {3600,  "1小时00分" },
        {3725,  "1小时02分" },
        {90061, "25小时01分"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(durationText(seconds), text);
    }
    EXPECT_EQ(elapsedText(0.04), "0.0秒");
    EXPECT_EQ(elapsedText(6.44), "6.4秒");
    // 9.96 rounds up to 10 and is shown without a decimal place.
    EXPECT_EQ(elapsedText(9.96), "10秒");
    // Past a minute, elapsed time reads like durationText with its fraction dropped.
    EXPECT_EQ(elapsedText(125.4), "2分05秒");
}

} // namespace
