#include "download/engine/durable_recorder.h"

#include "platform/thread.h"

#include <algorithm>

namespace engine {

namespace {

// A download that ends within this needs no record of its progress.
constexpr std::chrono::seconds shortestWorthRecording{1};

} // namespace

// The file is noted before the lock is taken: noting takes the task's own locks.
void DurableRecorder::start(ResumePlan::RecordKeeper keeper, Noting note, Flushing flush,
                            std::chrono::milliseconds period) {
    if (!keeper)
        return;
    const std::int64_t present = coveredBytes(note().present);
    const auto now = ArrivalPace::Clock::now();
    std::lock_guard guard(lock_);
    if (stage_ != Stage::idle)
        return;
    keeper_ = std::move(keeper);
    note_ = std::move(note);
    flush_ = std::move(flush);
    pace_ = ArrivalPace(present, now);
    lastRecorded_.reset();
    lastFlushTook_ = {};
    period_ = period;
    firstDue_ = now + period;
    stopping_ = false;
    stage_ = Stage::armed;
}

void DurableRecorder::startWhenDue() {
    std::lock_guard guard(lock_);
    if (stage_ != Stage::armed || ArrivalPace::Clock::now() < firstDue_)
        return;
    stage_ = Stage::rounds;
    thread_ = platform::startThread([this, period = period_] { run(period); });
}

std::optional<std::chrono::milliseconds> DurableRecorder::untilDue() {
    std::lock_guard guard(lock_);
    if (stage_ != Stage::armed)
        return std::nullopt;
    // Rounded up: a wait that ends just short of the time would only have to wait again.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(firstDue_ - ArrivalPace::Clock::now());
    return std::max(left, std::chrono::milliseconds{0});
}

bool DurableRecorder::started() {
    std::lock_guard guard(lock_);
    return thread_.has_value();
}

void DurableRecorder::stop(bool lastRecord) {
    std::optional<std::thread> rounds;
    bool armed = false;
    {
        std::lock_guard guard(lock_);
        armed = stage_ != Stage::idle;
        stage_ = Stage::idle;
        stopping_ = true;
        rounds = std::move(thread_);
        thread_.reset();
    }
    if (rounds) {
        wake_.notify_all();
        rounds->join();
    }
    if (armed && lastRecord)
        round(note_(), false);
}

void DurableRecorder::run(std::chrono::milliseconds period) {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        guard.unlock();
        // The first round records even a file that holds nothing yet: from then on, a cut
        // leaves a partial file that -c knows.
        if (PartialFile state = note_(); !endsBeforeAFlush(state))
            round(std::move(state), !lastRecorded_);
        guard.lock();
        wake_.wait_for(guard, period, [this] { return stopping_; });
    }
}

// The note comes before the flush: whatever it claims was written before the flush began.
void DurableRecorder::round(PartialFile state, bool evenUnchanged) {
    if (!evenUnchanged && lastRecorded_ && state.present == *lastRecorded_)
        return;
    const auto flushStarted = ArrivalPace::Clock::now();
    if (!flush_())
        return; // nothing is claimed that might not be on the disk
    lastFlushTook_ = ArrivalPace::Clock::now() - flushStarted;
    lastRecorded_ = state.present;
    keeper_(state, true);
}

// The allowance grows with the disk's slowness: a flush as slow as the last one, twice over.
bool DurableRecorder::endsBeforeAFlush(const PartialFile& state) const {
    const ArrivalPace::Clock::duration allowance =
        std::max<ArrivalPace::Clock::duration>(shortestWorthRecording, 2 * lastFlushTook_);
    return pace_.endsWithin(coveredBytes(state.present), state.totalSize, ArrivalPace::Clock::now(),
                            allowance);
}

} // namespace engine
