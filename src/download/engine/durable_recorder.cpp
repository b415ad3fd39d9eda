#include "download/engine/durable_recorder.h"

#include "platform/thread.h"

#include <algorithm>

namespace engine {

namespace {

// A download that ends within this needs no record of its progress.
constexpr std::chrono::seconds shortestWorthRecording{1};

} // namespace

void DurableRecorder::start(ResumePlan::RecordKeeper keeper, Noting note, Flushing flush,
                            std::chrono::milliseconds period) {
    if (!keeper || thread_)
        return;
    keeper_ = std::move(keeper);
    note_ = std::move(note);
    flush_ = std::move(flush);
    pace_ = ArrivalPace(coveredBytes(note_().present), ArrivalPace::Clock::now());
    thread_ = platform::startThread([this, period] { run(period); });
}

void DurableRecorder::stop(bool lastRecord) {
    if (!thread_)
        return;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_->join();
    thread_.reset();
    if (lastRecord)
        round(note_(), false);
}

void DurableRecorder::run(std::chrono::milliseconds period) {
    std::unique_lock guard(lock_);
    for (;;) {
        if (wake_.wait_for(guard, period, [this] { return stopping_; }))
            return;
        guard.unlock();
        // The first round records even a file that holds nothing yet: from then on, a cut
        // leaves a partial file that -c knows.
        if (PartialFile state = note_(); !endsBeforeAFlush(state))
            round(std::move(state), !lastRecorded_);
        guard.lock();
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
