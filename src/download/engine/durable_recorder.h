#pragma once
// Keeps the partial file's record true across a power cut, off the way of the connections
// and of the task thread: on a thread of its own it notes the ranges written so far, makes
// the output file durable, and only then has the record written, claiming what it noted.
// Bytes written after the note wait for the next round.
//
// Most downloads of a list end well before a first round would be due; a thread started
// and joined for each of them would cost more than their data. So start only arms the
// recorder, and the task thread starts the rounds' thread once the first round is due.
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

    // Arms the recorder: its first round is due one period after this call. Starts no
    // thread, so any thread may call it while the task thread runs. Nothing when keeper is
    // empty or the recorder is already armed.
    void start(ResumePlan::RecordKeeper keeper, Noting note, Flushing flush,
               std::chrono::milliseconds period);

    // For the task thread: starts the rounds' thread once the first round is due; it does
    // that round at once, then one every period while the noted ranges change. Without a
    // thread (the system refused one) the rounds are given up, but not stop's last one.
    void startWhenDue();
    // How long until the first round is due; nothing when the recorder is not armed or
    // its rounds have begun.
    [[nodiscard]] std::optional<std::chrono::milliseconds> untilDue();
    // Whether the rounds' thread was started since the recorder was armed.
    [[nodiscard]] bool started();

    // Ends the rounds and waits for the one under way; with lastRecord, one more round that
    // records whatever was written since the last one, also when no round was due yet. Call
    // before the file is closed.
    void stop(bool lastRecord);

private:
    enum class Stage { idle, armed, rounds };

    void run(std::chrono::milliseconds period);
    void round(PartialFile state, bool evenUnchanged);
    [[nodiscard]] bool endsBeforeAFlush(const PartialFile& state) const;

    std::mutex lock_;
    std::condition_variable wake_;
    // Under lock_:
    Stage stage_ = Stage::idle;
    ArrivalPace::Clock::time_point firstDue_{};
    std::chrono::milliseconds period_{};
    bool stopping_ = false;
    std::optional<std::thread> thread_;
    // Set by start before it arms; then the rounds' thread's, then stop's:
    ResumePlan::RecordKeeper keeper_;
    Noting note_;
    Flushing flush_;
    std::optional<std::vector<ByteRange>> lastRecorded_;
    ArrivalPace pace_;
    ArrivalPace::Clock::duration lastFlushTook_{};
};

} // namespace engine
