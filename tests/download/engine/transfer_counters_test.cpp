/*
 * Checks that TransferCounters keeps byte counts past the 32-bit range, and that takeSpeed hands
 * out the bytes added since its last call and then starts again from zero, while downloadedLength
 * keeps the running total.
 */
#include "download/engine/transfer_counters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::TransferCounters;

// Where a 32-bit count turns negative (2^31) or wraps (2^32), the counts go on.
TEST(TransferCounters, CountsPastTwoAndFourGiBAndHandsTheSpeedOutOnce) {
    // One GiB; the cases sum to 2^31 - 1, 2^31, 2^32, 2^32 + 20480 and 10 GiB + 12345.
    constexpr std::int64_t gib = std::int64_t{1} << 30;
    const struct {
        std::vector<std::int64_t> added;
        std::int64_t length;
    } cases[] = {
        {{gib, gib - 1},        2 * gib - 1     },
        {{gib, gib - 1, 1},     2 * gib         },
        {{2 * gib, 2 * gib},    4 * gib         },
        {{3 * gib, gib, 20480}, 4 * gib + 20480 },
        {{10 * gib + 12345},    10 * gib + 12345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TransferCounters counters;
        for (std::int64_t bytes : c.added)
            counters.add(bytes);
        EXPECT_EQ(counters.downloadedLength(), c.length);
        EXPECT_EQ(counters.takeSpeed(), c.length);
        EXPECT_EQ(counters.takeSpeed(), 0);
        counters.add(7);
        EXPECT_EQ(counters.takeSpeed(), 7);
        EXPECT_EQ(counters.downloadedLength(), c.length + 7);
    }
}

} // namespace
