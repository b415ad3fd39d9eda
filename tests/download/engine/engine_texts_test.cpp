/*
 * Checks that timeText writes a local time as year, month and day text and leaves off the trailing
 * hour, minute and second parts that are zero, while keeping a zero that sits before a nonzero
 * part.
 */
#include "download/engine/engine_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeText, DropsTrailingZeroParts) {
    struct Case {
        platform::LocalTime time;
        const char* text;
    } cases[] = {
        {{2024, 3, 5, 14, 7, 9},  "2024年3月5日14时7分9秒" },
        {{2024, 3, 5, 14, 7, 0},  "2024年3月5日14时7分"     },
        {{2024, 3, 5, 14, 0, 0},  "2024年3月5日14时"         },
        {{2024, 3, 5, 0, 0, 0},   "2024年3月5日"              },
        {{2024, 12, 31, 0, 0, 1}, "2024年12月31日0时0分1秒"},
        {{2024, 1, 1, 0, 30, 0},  "2024年1月1日0时30分"     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine::text::timeText(c.time), c.text);
    }
}

} // namespace
