#include "download/engine/durable_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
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

    void record(engine::DurableRecorder& recorder) {
        recorder.start([this](const engine::PartialFile&, bool) { ++records; },
                       [this] { return note(); }, [this] { return ++flushes, true; }, 20ms);
    }
};

TEST(DurableRecorder, RecordsALongDownloadButNotOneAboutToEnd) {
    PacedDownload longOne{1'000'000'000, 1};    // days at this pace
    PacedDownload endingOne{1'000'000, 10'000}; // done within a tenth of a second
    {
        engine::DurableRecorder forLong, forEnding;
        longOne.record(forLong);
        endingOne.record(forEnding);
        std::this_thread::sleep_for(300ms);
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
    std::this_thread::sleep_for(100ms);
    recorder.stop(true);
    EXPECT_EQ(endingOne.flushes, 1);
    EXPECT_EQ(endingOne.records, 1);
}

} // namespace
