/*
 * Table tests of two pure helpers: cycleBlockSize picks the block for a read cycle, and
 * cycleRequest sizes the next request from whether it is the first, the block, the bytes waiting
 * and the bytes the entry still misses.
 */
#include "download/engine/read_cycle.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadCycle, BlockIsShareWithLimitElseReceiveBlockSize) {
    // With the first two arguments zero, the third is used, cut to 20480 and raised to at least 1.
    EXPECT_EQ(engine::cycleBlockSize(0, 0, 10240), 10240u);
    EXPECT_EQ(engine::cycleBlockSize(0, 0, 50000), 20480u);
    EXPECT_EQ(engine::cycleBlockSize(0, 0, 0), 1u);
    EXPECT_EQ(engine::cycleBlockSize(0, 0, -5), 1u);
    // With a nonzero first argument the result follows the first two: 1000 for 5000 and 1000, and
    // 1 for 3 and 0, still capped at 20480.
    EXPECT_EQ(engine::cycleBlockSize(5000, 1000, 10240), 1000u);
    EXPECT_EQ(engine::cycleBlockSize(3, 0, 10240), 1u);
    EXPECT_EQ(engine::cycleBlockSize(100000000, 20000000, 10240), 20480u);
}

TEST(ReadCycle, RequestSizes) {
    struct Case {
        bool first;
        std::size_t block;
        std::size_t waiting;
        std::int64_t missing;
        std::size_t request;
    } cases[] = {
        {true,  10240, 0,     1000000, 10240},
        {true,  10240, 3000,  1000000, 7240 }, // B less what waits
        {true,  4096,  6000,  1000000, 4096 }, // more than B waits: B
        {true,  10240, 3000,  500,     500  }, // no more than the entry misses
        {false, 10240, 10240, 1000000, 10240},
        {false, 10240, 15000, 1000000, 5480 }, // the room left in the buffer
        {false, 10240, 20480, 1000000, 0    },
        {false, 20480, 0,     20479,   20479},
        {false, 10240, 0,     0,       0    },
    };
    // A first request is the block less what waits, or the whole block when more waits (10240 -
    // 3000 = 7240); later ones fill the 20480 buffer (20480 - 15000 = 5480); both stop at the
    // bytes missing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.first << " " << c.block << " " << c.waiting << " " << c.missing);
        EXPECT_EQ(engine::cycleRequest(c.first, c.block, c.waiting, c.missing), c.request);
    }
}

} // namespace
