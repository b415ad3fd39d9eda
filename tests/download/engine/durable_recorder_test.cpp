#include "download/engine/durable_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::ArrivalPace;

TEST(ArrivalPace, TellsWhetherTheRestArrivesWithinASpan) {
    const auto start = ArrivalPace::Clock::now();
    const ArrivalPace pace(100, start); // then 400 bytes in a second: 400 per second
    struct Case {
        std::int64_t present, total;
        std::chrono::milliseconds elapsed, span;
        bool endsWithin;
    };
    // clang-format off
    const Case cases[] = {
        {500, 900,  1000ms, 1000ms, true},  // 400 missing: exactly a second
        {500, 901,  1000ms, 1000ms, false},
        {500, 2500, 1000ms, 5000ms, true},
        {100, 200,  1000ms, 9000ms, false}, // nothing arrived: no pace
        {500, 0,    1000ms, 9000ms, false}, // size unknown
        {500, 500,  0ms,    1000ms, false}, // no time passed
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(pace.endsWithin(c.present, c.total, start + c.elapsed, c.span), c.endsWithin)
            << c.present << " of " << c.total << " after " << c.elapsed.count() << " ms";
}

// A download whose bytes arrive at a set pace; the recorder's rounds are counted.
struct PacedDownload {
    std::int64_t total;
    std::int64_t bytesPerMillisecond;
    ArrivalPace::Clock::time_point start = ArrivalPace::Clock::now();
    std::atomic<int> flushes{0};
    std::atomic<int> records{0};

    engine::PartialFile note() const {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            ArrivalPace::Clock::now() - start);
        const std::int64_t present = std::min(total - 1, 1 + elapsed.count() * bytesPerMillisecond);
        return {"file", total, "\"tag\"", "", {{0, present}}};
    }

    void record(engine::DurableRecorder& recorder, std::chrono::milliseconds period = 20ms) {
        recorder.start([this](const engine::PartialFile&, bool) { ++records; },
                       [this] { return note(); }, [this] { return ++flushes, true; }, period);
    }
};

// Does what the task thread does between two commands, every few milliseconds for a span.
void pumpFor(std::chrono::milliseconds span,
             std::initializer_list<engine::DurableRecorder*> recorders) {
    const auto end = ArrivalPace::Clock::now() + span;
    while (ArrivalPace::Clock::now() < end) {
        for (engine::DurableRecorder* recorder : recorders)
            recorder->startWhenDue();
        std::this_thread::sleep_for(2ms);
    }
}

TEST(DurableRecorder, RecordsALongDownloadButNotOneAboutToEnd) {
    PacedDownload longOne{1'000'000'000, 1};    // days at this pace
    PacedDownload endingOne{1'000'000, 10'000}; // done within a tenth of a second
    {
        engine::DurableRecorder forLong, forEnding;
        longOne.record(forLong);
        endingOne.record(forEnding);
        pumpFor(300ms, {&forLong, &forEnding});
        forLong.stop(false);
        forEnding.stop(false);
    }
    EXPECT_GE(longOne.flushes, 2);
    EXPECT_EQ(longOne.records, longOne.flushes);
    EXPECT_EQ(endingOne.flushes, 0);
    EXPECT_EQ(endingOne.records, 0);
}

TEST(DurableRecorder, AStopWithALastRecordFlushesEvenNearTheEnd) {
    PacedDownload endingOne{1'000'000, 10'000};
    engine::DurableRecorder recorder;
    endingOne.record(recorder);
    pumpFor(100ms, {&recorder});
    recorder.stop(true);
    EXPECT_EQ(endingOne.flushes, 1);
    EXPECT_EQ(endingOne.records, 1);
}

// A download that ends before its first round is due costs no thread and no flush; only
// a last record, asked for, is written, and flushed first.
TEST(DurableRecorder, AStopBeforeTheFirstRoundIsDueStartsNoThread) {
    for (const bool lastRecord : {false, true}) {
        PacedDownload longOne{1'000'000'000, 1}; // a round would record it
        engine::DurableRecorder recorder;
        longOne.record(recorder, 10s);
        const std::optional<std::chrono::milliseconds> left = recorder.untilDue();
        ASSERT_TRUE(left) << lastRecord;
        EXPECT_GT(*left, 9s);
        EXPECT_LE(*left, 10s);
        pumpFor(50ms, {&recorder});
        EXPECT_FALSE(recorder.started()) << lastRecord;
        EXPECT_EQ(longOne.flushes, 0) << lastRecord;
        recorder.stop(lastRecord);
        EXPECT_FALSE(recorder.started()) << lastRecord;
        EXPECT_FALSE(recorder.untilDue()) << lastRecord;
        recorder.startWhenDue(); // a stopped recorder stays stopped
        EXPECT_FALSE(recorder.started()) << lastRecord;
        EXPECT_EQ(longOne.flushes, lastRecord ? 1 : 0) << lastRecord;
        EXPECT_EQ(longOne.records, lastRecord ? 1 : 0) << lastRecord;
    }
}

// Started once due, the thread does its first round at once, not one period later.
TEST(DurableRecorder, TheFirstRoundComesAsSoonAsTheThreadStarts) {
    constexpr auto period = 600ms;
    PacedDownload longOne{1'000'000'000, 1};
    engine::DurableRecorder recorder;
    longOne.record(recorder, period);
    while (recorder.untilDue() > 0ms)
        std::this_thread::sleep_for(*recorder.untilDue());
    EXPECT_EQ(recorder.untilDue(), 0ms);
    EXPECT_FALSE(recorder.started());
    recorder.startWhenDue();
    EXPECT_TRUE(recorder.started());
    EXPECT_FALSE(recorder.untilDue()); // the rounds have begun
    const auto deadline = ArrivalPace::Clock::now() + period * 2 / 3;
    while (longOne.records == 0 && ArrivalPace::Clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(longOne.records, 1);
    recorder.stop(false);
    EXPECT_EQ(longOne.flushes, longOne.records);
}

TEST(DurableRecorder, WithoutAKeeperNothingIsArmed) {
    PacedDownload longOne{1'000'000'000, 1};
    engine::DurableRecorder recorder;
    recorder.start(
        {}, [&] { return longOne.note(); }, [&] { return ++longOne.flushes, true; }, 0ms);
    EXPECT_FALSE(recorder.untilDue());
    recorder.startWhenDue();
    EXPECT_FALSE(recorder.started());
    recorder.stop(true);
    EXPECT_EQ(longOne.flushes, 0);
}

} // namespace
