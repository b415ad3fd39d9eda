#pragma once
// Keeps the partial file's record true across a power cut, off the way of the connections
// and of the task thread: on a thread of its own it notes the ranges written so far, makes
// the output file durable, and only then has the record written, claiming what it noted.
// Bytes written after the note wait for the next round.
//
// A flush still under way when the download ends would delay that end (the process cannot
// go while a thread of it waits on the disk), and the record it makes would be removed at
// once: while the download is about to end at its pace, the rounds skip.

#include "download/engine/arrival_pace.h"
#include "download/resume/resume_plan.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace engine {

class DurableRecorder {
public:
    // The partial file as it stands, with the ranges written so far.
    using Noting = std::function<PartialFile()>;
    // Makes every byte written so far durable; false when it could not.
    using Flushing = std::function<bool()>;

    DurableRecorder() = default;
    ~DurableRecorder() { stop(false); }
    DurableRecorder(const DurableRecorder&) = delete;
    DurableRecorder& operator=(const DurableRecorder&) = delete;

    // Starts the rounds: the first one period after this call, then one every period while
    // the noted ranges change. Nothing when keeper is empty or no thread can be started.
    void start(ResumePlan::RecordKeeper keeper, Noting note, Flushing flush,
               std::chrono::milliseconds period);

    // Ends the rounds and waits for the one under way; with lastRecord, one more round that
    // records whatever was written since the last one. Call before the file is closed.
    void stop(bool lastRecord);

private:
    void run(std::chrono::milliseconds period);
    void round(PartialFile state, bool evenUnchanged);
    [[nodiscard]] bool endsBeforeAFlush(const PartialFile& state) const;

    ResumePlan::RecordKeeper keeper_;
    Noting note_;
    Flushing flush_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false; // under lock_
    std::optional<std::thread> thread_;
    // The rounds' thread, then stop's:
    std::optional<std::vector<ByteRange>> lastRecorded_;
    ArrivalPace pace_;
    ArrivalPace::Clock::duration lastFlushTook_{};
};

} // namespace engine
