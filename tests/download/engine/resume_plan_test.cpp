/*
 * Checks the helpers used when resuming from saved ranges: joinedRanges sorts, merges and drops
 * empty ranges, coveredBytes sums their lengths, and missingRanges returns the gaps in a file of a
 * given size.
 */
#include "download/engine/byte_ranges.h"

#include <gtest/gtest.h>

namespace {

using engine::ByteRange;
using Ranges = std::vector<ByteRange>;

TEST(ResumePlan, JoinsSortsAndDropsEmptyRanges) {
    struct Case {
        Ranges given;
        Ranges joined;
        std::int64_t covered;
    };
    // Ranges are half open: {0, 4} and {4, 8} join to {0, 8} covering 8 bytes, and {5, 5} is empty
    // and dropped. In the last case {2, 3} lies inside {0, 5} and {4, 7} overlaps it, giving {0,
    // 7} plus {9, 10} for 7 + 1 = 8 bytes.
    const Case cases[] = {
        {{},                                {},                0},
        {{{5, 5}},                          {},                0},
        {{{0, 4}, {4, 8}},                  {{0, 8}},          8},
        {{{6, 9}, {0, 2}},                  {{0, 2}, {6, 9}},  5},
        {{{0, 5}, {2, 3}, {4, 7}, {9, 10}}, {{0, 7}, {9, 10}}, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::joinedRanges(c.given), c.joined);
        EXPECT_EQ(engine::coveredBytes(c.joined), c.covered);
    }
}

TEST(ResumePlan, MissingRangesAreTheGaps) {
    struct Case {
        Ranges present;
        std::int64_t size;
        Ranges missing;
    };
    // Gaps run from 0 to the size: {2, 3} and {5, 7} in 10 bytes leave {0, 2}, {3, 5} and {7, 10},
    // and a size of 0 leaves none.
    const Case cases[] = {
        {{},               10, {{0, 10}}                },
        {{{0, 10}},        10, {}                       },
        {{{0, 3}},         10, {{3, 10}}                },
        {{{3, 10}},        10, {{0, 3}}                 },
        {{{2, 3}, {5, 7}}, 10, {{0, 2}, {3, 5}, {7, 10}}},
        {{},               0,  {}                       },
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::missingRanges(c.present, c.size), c.missing);
}

} // namespace
