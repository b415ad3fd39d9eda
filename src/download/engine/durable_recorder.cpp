#include "download/engine/durable_recorder.h"

#include "platform/thread.h"

namespace engine {

void DurableRecorder::start(ResumePlan::RecordKeeper keeper, Noting note, Flushing flush,
                            std::chrono::milliseconds period) {
    if (!keeper || thread_)
        return;
    keeper_ = std::move(keeper);
    note_ = std::move(note);
    flush_ = std::move(flush);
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
        round(false);
}

void DurableRecorder::run(std::chrono::milliseconds period) {
    std::unique_lock guard(lock_);
    for (;;) {
        if (wake_.wait_for(guard, period, [this] { return stopping_; }))
            return;
        guard.unlock();
        // The first round records even a file that holds nothing yet: from then on, a cut
        // leaves a partial file that -c knows.
        round(!lastRecorded_);
        guard.lock();
    }
}

// The note comes before the flush: whatever it claims was written before the flush began.
void DurableRecorder::round(bool evenUnchanged) {
    PartialFile state = note_();
    if (!evenUnchanged && lastRecorded_ && state.present == *lastRecorded_)
        return;
    if (!flush_())
        return; // nothing is claimed that might not be on the disk
    lastRecorded_ = state.present;
    keeper_(state, true);
}

} // namespace engine
