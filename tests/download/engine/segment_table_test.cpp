/*
 * Tests SegmentTable, which divides a file into entries, each with a start, length, done count,
 * busy flag, owning connection and handedOut flag. Connections claim entries with assign,
 * takeUnfinished or takeFollowing, add written bytes with addDone and give entries back with
 * release. splitLargest and endAt free parts of entries, and changeCount counts the changes that
 * waiting connections look at. buildResumed starts a table from ranges already on disk, and
 * writtenRanges reports the written bytes back.
 */
#include "download/engine/engine_constants.h"
#include "download/engine/segment_table.h"

#include <gtest/gtest.h>

namespace {

using engine::Segment;
using engine::SegmentTable;

// After sorting by start, each entry must begin where the previous one ended, from 0 up to size,
// so there is no gap and no overlap.
void expectTiles(const std::vector<Segment>& entries, std::int64_t size) {
    std::vector<Segment> sorted = entries;
    std::sort(sorted.begin(), sorted.end(),
              [](const Segment& a, const Segment& b) { return a.start < b.start; });
    std::int64_t next = 0;
    for (const Segment& entry : sorted) {
        EXPECT_EQ(entry.start, next);
        next = entry.end();
    }
    EXPECT_EQ(next, size);
}

TEST(SegmentTable, BuildsEqualEntriesWithRemainderInTheLast) {
    struct Case {
        std::int64_t size;
        int count;
    } cases[] = {
        {5 * 4096 + 3, 5},
        {20480,        5},
        {1000003,      5},
        {20479,        1},
        {0,            1},
        {7,            3}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SegmentTable table;
        table.build(c.size, c.count);
        std::vector<Segment> entries = table.entries();
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.count));
        // For 20483 bytes in 5 the share is 4096 and the last entry gets 4096 + 3 = 4099; 7 bytes
        // in 3 give 2, 2 and 3; a size of 0 gives one empty entry.
        std::int64_t share = c.size / c.count;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(entries[i].start, i * share);
            EXPECT_EQ(entries[i].length, i + 1 < c.count ? share : share + c.size % c.count);
            EXPECT_FALSE(entries[i].busy);
            EXPECT_EQ(entries[i].done, 0);
        }
        expectTiles(entries, c.size);
    }
}

// A file of 4.5 GiB and a bit: the entries and a split reach past 2^31 and 2^32 exactly.
TEST(SegmentTable, PositionsPastFourGiBAreExact) {
    // 4831850553 / 5 = 966370110 with 3 left over, so entries start at multiples of 966370110 and
    // the last is 966370113 long; 2^31 falls inside entry 2 and 2^32 inside entry 4.
    constexpr std::int64_t size = 4831850553;
    SegmentTable table;
    table.build(size, 5);
    const std::vector<Segment> entries = table.entries();
    ASSERT_EQ(entries.size(), 5u);
    const std::int64_t starts[] = {0, 966370110, 1932740220, 2899110330, 3865480440};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].start, starts[i]);
        EXPECT_EQ(entries[i].length, i < 4 ? 966370110 : 966370113);
    }
    for (std::size_t i = 0; i < 5; ++i)
        table.assign(i, static_cast<std::int32_t>(i + 1));
    for (std::size_t i = 0; i < 4; ++i)
        table.addDone(i, 900000000);
    table.addDone(4, 1000);
    // position is start plus done, 3865480440 + 1000, and the total is 4 × 900000000 + 1000.
    EXPECT_EQ(table.at(4).position(), 3865481440);
    EXPECT_EQ(table.doneTotal(), 3600001000);

    // The last entry misses the most; its second half starts past 2^32.
    const std::optional<std::size_t> half = table.splitLargest(6, 40960);
    // Entry 4 misses 966369113 bytes against 66370110 for each other entry. The new entry 5 takes
    // the upper 483184556 of them, from 4831850553 - 483184556 = 4348665997, and entry 4 keeps the
    // lower 483184557.
    ASSERT_EQ(half, 5u);
    EXPECT_EQ(table.at(5).start, 4348665997);
    EXPECT_EQ(table.at(5).length, 483184556);
    EXPECT_EQ(table.at(4).end(), 4348665997);
    EXPECT_EQ(table.at(5).end(), size);
    expectTiles(table.entries(), size);
    table.addDone(5, 483184556);
    EXPECT_TRUE(table.at(5).complete());
    // Entries 0 to 3 still miss 66370110 bytes each.
    EXPECT_FALSE(table.allComplete());
}

TEST(SegmentTable, TakesFirstFreeUnfinishedEntry) {
    SegmentTable table;
    // 50000 bytes in 5 give entries of 10000; the addDone below completes entry 2 without any
    // connection owning it.
    table.build(50000, 5);
    table.assign(0, 1);
    EXPECT_EQ(table.takeUnfinished(2), 1u);
    table.addDone(2, 10000);
    EXPECT_EQ(table.takeUnfinished(3), 3u); // entry 2 is complete
    EXPECT_EQ(table.takeUnfinished(4), 4u);
    EXPECT_FALSE(table.takeUnfinished(5));
    table.release(3, 9); // not its owner: nothing changes
    EXPECT_TRUE(table.at(3).busy);
    table.release(3, 3);
    // After its owner releases it, entry 3 is free again and goes to connection 6.
    EXPECT_EQ(table.takeUnfinished(6), 3u);
    EXPECT_EQ(table.at(3).connection, 6);
}

TEST(SegmentTable, MovingOnCanLeaveEntriesToConnectionsAboutToStart) {
    SegmentTable table;
    // This builds four entries of 10000; connection 1 finishes entry 0 and then moves on.
    table.build(40000, 4);
    table.assign(0, 1);
    table.addDone(0, 10000);
    ASSERT_EQ(table.takeUnfinished(2), 1u);
    table.release(1, 2); // handed out, then given up
    // With true, entry 1, which was handed out before, is offered, but entries 2 and 3, never
    // handed out, are not; without the flag connection 3 gets entry 2.
    EXPECT_EQ(table.takeUnfinished(1, true), 1u);
    EXPECT_FALSE(table.takeUnfinished(1, true)); // 2 and 3 were never handed out
    EXPECT_EQ(table.takeUnfinished(3), 2u);
}

TEST(SegmentTable, SplitsTheEntryMissingMostBytes) {
    SegmentTable table;
    table.build(200000, 2); // two entries of 100000
    table.assign(0, 1);
    ASSERT_EQ(table.takeUnfinished(2), 1u);
    table.addDone(0, 30000); // misses 70000
    table.addDone(1, 10000); // misses 90000
    std::optional<std::size_t> split = table.splitLargest(3, 2 * engine::dataBufferSize);
    ASSERT_EQ(split, 2u);
    Segment old = table.at(1);
    Segment added = table.at(2);
    // Entry 1 misses 90000 against 70000 for entry 0. Its upper half, 45000 bytes from 155000,
    // becomes entry 2, busy for connection 3, and entry 1 now ends at 155000, still with
    // connection 2.
    EXPECT_EQ(added.length, 45000);
    EXPECT_EQ(added.start, 200000 - 45000);
    EXPECT_TRUE(added.busy);
    EXPECT_EQ(added.connection, 3);
    EXPECT_EQ(added.done, 0);
    EXPECT_EQ(old.end(), added.start);
    EXPECT_EQ(old.connection, 2);
    expectTiles(table.entries(), 200000);
}

// The first reply ends within the first entry: the rest is an entry of its own, free for
// the connection that read the reply even while the others are about to start.
TEST(SegmentTable, EndingAnEntryEarlyLeavesItsRestFree) {
    SegmentTable table;
    // This builds three entries of 30000.
    table.build(90000, 3);
    table.assign(0, 1);
    // endAt cuts entry 0 at 25000 and returns index 3, the new free entry holding 25000 to 30000,
    // while entry 0 stays busy.
    ASSERT_EQ(table.endAt(0, 25000), 3u);
    EXPECT_EQ(table.at(0).end(), 25000);
    EXPECT_TRUE(table.at(0).busy);
    Segment rest = table.at(3);
    EXPECT_EQ(rest.start, 25000);
    EXPECT_EQ(rest.end(), 30000);
    EXPECT_FALSE(rest.busy);
    expectTiles(table.entries(), 90000);
    table.addDone(0, 25000);
    table.release(0, 1);
    // Although no connection has had it, the rest is offered to a connection moving on.
    EXPECT_EQ(table.takeUnfinished(1, true), 3u);

    // An end outside what the entry misses changes nothing.
    for (std::int64_t end : {0, 30000, 60000, 70000}) {
        // Entry 1 runs from 30000 to 60000: an end at 30000 or 60000 leaves nothing on one side,
        // and 0 and 70000 lie outside it.
        SCOPED_TRACE(end);
        EXPECT_FALSE(table.endAt(1, end));
    }
    table.addDone(1, 5000);
    // After 5000 bytes entry 1 is written up to 35000, so an end there leaves nothing before it,
    // and the table keeps its 4 entries.
    EXPECT_FALSE(table.endAt(1, 35000));
    EXPECT_EQ(table.entries().size(), 4u);
    expectTiles(table.entries(), 90000);
}

TEST(SegmentTable, SplitNeedsTwiceTheBufferMissing) {
    SegmentTable table;
    // One entry missing 2 × dataBufferSize - 1 bytes stays whole; with nothing written, the second
    // table misses exactly the minimum, which is enough to split.
    table.build(2 * engine::dataBufferSize, 1);
    table.assign(0, 1);
    table.addDone(0, 1);
    EXPECT_FALSE(table.splitLargest(2, 2 * engine::dataBufferSize));
    SegmentTable exact;
    exact.build(2 * engine::dataBufferSize, 1);
    exact.assign(0, 1);
    EXPECT_TRUE(exact.splitLargest(2, 2 * engine::dataBufferSize));
}

TEST(SegmentTable, DataRunningOnTakesTheFollowingFreeEntry) {
    using Following = SegmentTable::Following;
    SegmentTable table;
    // This builds three entries of 10000; connection 1 finishes entry 0 and asks for the entry
    // after it.
    table.build(30000, 3);
    table.assign(0, 1);
    table.addDone(0, 10000);
    std::size_t taken = 99;
    EXPECT_EQ(table.takeFollowing(0, 1, true, taken), Following::pending); // may be handed out
    ASSERT_EQ(table.takeUnfinished(2), 1u);
    EXPECT_EQ(table.takeFollowing(0, 1, false, taken), Following::pending); // 2 has no data yet
    // Once entry 1 is streaming, its own connection is reading it, and the answer becomes none
    // instead of pending.
    table.beginStreaming(1);
    EXPECT_EQ(table.takeFollowing(0, 1, false, taken), Following::none); // 2 reads entry 1
    table.endStreaming(1);
    table.release(1, 2); // 2 failed
    // Released with nothing written, entry 1 is taken by connection 1, which now owns it.
    EXPECT_EQ(table.takeFollowing(0, 1, false, taken), Following::taken);
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(table.at(1).connection, 1);
    table.addDone(1, 10000);
    ASSERT_EQ(table.takeUnfinished(3), 2u);
    table.addDone(2, 1);
    table.release(2, 3);
    EXPECT_EQ(table.takeFollowing(1, 1, false, taken), Following::none); // bytes of it are written
    table.addDone(2, 9999);
    EXPECT_EQ(table.takeFollowing(2, 1, false, taken), Following::none); // nothing follows the end
}

// Connections waiting for an entry look at the table again on every change; if a look
// that finds nothing counted as a change, waiters would wake each other for ever.
TEST(SegmentTable, OnlyRealChangesWakeWaiters) {
    using Following = SegmentTable::Following;
    // This builds four entries of 10000, busy for connections 1 to 4, with entries 0 and 2
    // finished.
    SegmentTable table;
    table.build(40000, 4);
    table.assign(0, 1);
    ASSERT_EQ(table.takeUnfinished(2), 1u);
    ASSERT_EQ(table.takeUnfinished(3), 2u);
    ASSERT_EQ(table.takeUnfinished(4), 3u);
    table.addDone(0, 10000);
    table.addDone(2, 10000);
    std::size_t taken = 99;
    std::uint64_t before = table.changeCount();
    EXPECT_EQ(table.takeFollowing(0, 1, false, taken), Following::pending);
    EXPECT_EQ(table.takeFollowing(2, 3, false, taken), Following::pending);
    EXPECT_EQ(table.takeFollowing(3, 4, false, taken), Following::none);
    EXPECT_FALSE(table.takeUnfinished(5));
    // Entries 1 and 3 miss 10000 each, below the 20000 minimum, so no split happens; neither this
    // nor the pending and none answers above counts as a change.
    EXPECT_FALSE(table.splitLargest(5, 20000));
    table.release(1, 9); // not its connection
    // A release by the wrong connection and an addDone do not count as changes either.
    table.addDone(1, 1);
    EXPECT_EQ(table.changeCount(), before);
    table.release(1, 2);
    // The real release counts one; the takeFollowing that then finds a written byte counts none.
    EXPECT_EQ(table.changeCount(), before + 1);
    EXPECT_EQ(table.takeFollowing(0, 1, false, taken), Following::none); // a byte is written
    EXPECT_EQ(table.changeCount(), before + 1);
    table.release(3, 4);
    // Releasing entry 3 and handing it to connection 3 count one change each, two more in all.
    EXPECT_EQ(table.takeFollowing(2, 3, false, taken), Following::taken);
    EXPECT_EQ(table.changeCount(), before + 3);
}

TEST(SegmentTable, CountsWrittenBytes) {
    SegmentTable table;
    table.build(20000, 2);
    // addDone also works on entries that were never assigned.
    table.addDone(0, 10000);
    table.addDone(1, 5);
    EXPECT_EQ(table.doneTotal(), 10005);
    EXPECT_FALSE(table.allComplete());
    table.addDone(1, 9995);
    EXPECT_TRUE(table.allComplete());
}

TEST(SegmentTable, EmptyTableIsNotComplete) {
    SegmentTable table;
    // A table with no entries is not complete, but the one empty entry of a 0-byte file is.
    EXPECT_FALSE(table.allComplete());
    table.build(0, 1);
    EXPECT_TRUE(table.allComplete());
}

} // namespace

namespace {

using engine::ByteRange;

TEST(SegmentTable, ResumedTableHoldsPresentRangesCompleteAndGapsEmpty) {
    struct Case {
        std::vector<ByteRange> present;
        std::int64_t size;
        std::vector<std::int64_t> gapStarts;
    } cases[] = {
        {{},                   100, {0}        },
        {{{0, 40}},            100, {40}       },
        {{{60, 100}},          100, {0}        },
        {{{10, 20}, {50, 60}}, 100, {0, 20, 60}},
        {{{0, 100}},           100, {}         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present.size());
        SegmentTable table;
        // Each present range becomes a complete entry marked handedOut and each gap an empty
        // entry; for {10, 20} and {50, 60} in 100, the gaps start at 0, 20 and 60.
        table.buildResumed(c.size, c.present);
        std::vector<Segment> entries = table.entries();
        expectTiles(entries, c.size);
        std::vector<std::int64_t> gaps;
        for (const Segment& entry : entries) {
            EXPECT_FALSE(entry.busy);
            if (entry.complete()) {
                EXPECT_TRUE(entry.handedOut); // never given to a starting connection
            } else {
                gaps.push_back(entry.start);
                EXPECT_EQ(entry.done, 0);
            }
        }
        EXPECT_EQ(gaps, c.gapStarts);
        EXPECT_EQ(table.writtenRanges(), c.present);
        // doneTotal equals the bytes of the present ranges, and each gap entry can be found by its
        // start.
        EXPECT_EQ(table.doneTotal(), engine::coveredBytes(c.present));
        EXPECT_EQ(table.allComplete(), c.gapStarts.empty());
        for (std::int64_t start : c.gapStarts)
            EXPECT_TRUE(table.entryStartingAt(start));
    }
}

TEST(SegmentTable, WrittenRangesFollowTheDoneCounts) {
    SegmentTable table;
    table.build(100, 4); // 0-25, 25-50, 50-75, 75-100
    table.addDone(0, 25);
    table.addDone(1, 5);
    table.addDone(3, 10);
    // Entry 0's 25 bytes and entry 1's first 5 touch, so they form one range from 0 to 30; entry
    // 3's 10 bytes give 75 to 85.
    EXPECT_EQ(table.writtenRanges(), (std::vector<ByteRange>{
                                         {0,  30},
                                         {75, 85}
    }));
    // A split leaves the written bytes where they are.
    table.assign(2, 1);
    // With a minimum of 2, the split takes entry 2, which misses all 25 of its bytes; the 3 bytes
    // added to the new half join the earlier 40.
    std::optional<std::size_t> half = table.splitLargest(2, 2);
    ASSERT_TRUE(half);
    table.addDone(*half, 3);
    std::vector<ByteRange> ranges = table.writtenRanges();
    EXPECT_EQ(engine::coveredBytes(ranges), 25 + 5 + 10 + 3);
}

} // namespace

namespace {

// An entry split while its connection received: what the connection then writes beyond the
// shortened end is not counted, so the entry is complete and never handed out again.
TEST(SegmentTable, BytesBeyondASplitEntryAreNotCounted) {
    SegmentTable table;
    // One entry of 200000 bytes; the split below, with nothing written, moves the upper 100000
    // bytes to a new entry for connection 2.
    table.build(200000, 1);
    table.assign(0, 1);
    std::optional<std::size_t> half = table.splitLargest(2, 2 * engine::dataBufferSize);
    ASSERT_TRUE(half);
    // Of the 150000 bytes added, only the 100000 up to the shortened end are counted, and the call
    // returns that count.
    EXPECT_EQ(table.addDone(0, 150000), 100000);
    EXPECT_TRUE(table.at(0).complete());
    EXPECT_EQ(table.at(0).position(), 100000);
    table.release(0, 1);
    EXPECT_EQ(table.takeUnfinished(3), std::nullopt); // the half is busy, the first complete
    // A negative count adds nothing and returns 0.
    EXPECT_EQ(table.addDone(*half, -5), 0);
}

} // namespace
