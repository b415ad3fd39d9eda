#pragma once
// One download: its settings, its HTTP session, its segment table and output file, its
// connections, and the task thread that drains the command queue, starts connections,
// delivers the queued events and log lines, closes the file and reports the end.

#include "download/download_events.h"
#include "download/failure.h"
#include "download/engine/command_queue.h"
#include "download/engine/connection_context.h"
#include "download/engine/durable_recorder.h"
#include "download/engine/engine_constants.h"
#include "download/engine/output_file.h"
#include "download/engine/rate_limiter.h"
#include "download/resume/resume_plan.h"
#include "download/resume/resume_state.h"
#include "download/engine/segment_table.h"
#include "download/engine/task_phase.h"
#include "download/engine/transfer_counters.h"
#include "download/http/http_texts.h"
#include "download/http/log_level.h"
#include "download/http/session.h"
#include "download/task_param.h"
#include "platform/socket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Connection;
struct SlotState;

class Task : public ConnectionContext {
public:
    Task(TaskParam settings, http::HttpSession session, EngineTimings timings,
         DownloadOptions options, ResumePlan resumePlan, std::shared_ptr<SlotState> slot,
         std::int32_t handle);
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Starts the task thread, which keeps self alive until the task has ended.
    [[nodiscard]] static bool start(const std::shared_ptr<Task>& self);

    //--- The caller's side (any thread)
    bool alive() const { return life_.phase() != TaskPhase::ended; }
    std::int64_t downloadedLength() const { return counters_.downloadedLength(); }
    std::int64_t takeSpeed() { return counters_.takeSpeed(); }
    // 0 until the first reply gives the size, -1 when it gave none.
    std::int64_t totalLength() const { return totalSize_; }
    // Connections reading a body right now (not connecting, waiting to retry or idle).
    std::int32_t receivingCount() const { return receiving_; }
    // Connections waiting before a retry right now, and the number of the retry that the
    // latest of them to begin waiting waits for (0 before any).
    std::int32_t retryWaitingCount() const { return retryWaiting_; }
    std::int32_t latestRetryNumber() const { return latestRetry_; }
    // Why the task ended for good (a rejected certificate, a proxy wanting a login), as the
    // engine logged it; empty otherwise.
    std::string finalReason() const;
    // The latest failure of any connection, and the one the task ended on (stopped when it
    // was told to stop, none while it runs or when it completed).
    DownloadFailures failures() const;
    std::string localFilePath() const override;
    // Stops the connections, waits for them at most stopWait and queues the end. Returns
    // without waiting for the task thread.
    void stop();

    //--- The connections' side: ConnectionContext, which tells what each call means
    const TaskParam& settings() const override { return settings_; }
    const EngineTimings& timings() const override { return timings_; }
    const DownloadOptions& options() const override { return options_; }
    http::HttpSession& session() override { return session_; }
    SegmentTable& segments() override { return segments_; }
    OutputFile& file() override { return file_; }
    ResumeState& resume() override { return resume_; }
    bool keepsRecord() const override { return static_cast<bool>(keepRecord_); }
    void announceFile(FileOpening opening, std::vector<ByteRange> present,
                      bool recordFirst) override;
    void fileReady() override;
    std::int32_t handle() const { return handle_; }
    bool stopRequested() const override { return windsDown(life_.phase()); }
    void serverFileChanged() override;
    std::int32_t speedShare() const override { return speedShare_; }
    RateLimiter* rateLimiter() override { return rateLimiter_.get(); }
    bool startsOutstanding() const override { return startsOutstanding_ > 0; }

    void setLocalFilePath(std::string path) override;
    void setTotalSize(std::int64_t size) override { totalSize_ = size; }
    void addReceived(std::int64_t bytes) override { counters_.add(bytes); }
    bool markSizeReported() override { return !sizeReported_.exchange(true); }

    void raise(DownloadEvent type, std::int32_t arg2, std::int32_t arg3,
               std::int32_t arg4) override;
    void log(std::int32_t connection, std::string message, http::LogLevel level) override;
    void noteFinalReason(std::string reason) override;
    void noteFailure(Failure failure) override;
    void queueStartConnections(int count) override;
    std::optional<std::int32_t> raiseDirect(DownloadEvent type, std::int32_t arg2,
                                            std::int32_t arg3, std::int32_t arg4) override;
    void receivingChanged(int delta) override { receiving_ += delta; }
    void retryWaitChanged(int delta, std::int32_t retryNumber) override;

    void connectionEnded(std::int32_t connection, bool failed, std::int64_t position,
                         Failure cause) override;

private:
    void run();
    bool handle(Command& command);
    bool handleCommand(command::StartConnection start);
    bool handleCommand(command::DeliverEvent& event);
    bool handleCommand(command::DeliverLog& line);
    bool handleCommand(command::AllConnectionsEnded);
    bool handleCommand(command::ShutDown);
    bool handleCommand(command::Quit);
    void startConnection();
    void noteDelivered();
    void wakeWaiters();
    void endAllConnections();
    void settleEndingFailure(bool stopped);
    void finish();
    PartialFile partialFileState(std::vector<ByteRange> present) const;
    std::int32_t runningCount() const;
    void queue(Command command);

    TaskParam settings_;
    http::HttpSession session_;
    EngineTimings timings_;
    DownloadOptions options_;
    ResumeState resume_;
    ResumePlan::FileAnnouncer announceFile_;
    ResumePlan::RecordKeeper keepRecord_;
    std::shared_ptr<SlotState> slot_;
    std::int32_t handle_;
    platform::SocketLibrary sockets_;

    TaskLife life_;
    std::atomic<bool> sizeReported_{false};
    std::atomic<std::int64_t> totalSize_{0};
    std::atomic<std::int32_t> speedShare_{0};
    std::atomic<std::int32_t> startsOutstanding_{0};
    std::atomic<std::int32_t> receiving_{0};
    std::atomic<std::int32_t> retryWaiting_{0};
    std::atomic<std::int32_t> latestRetry_{0};
    std::atomic<std::int64_t> eventsQueued_{0};
    std::atomic<std::int64_t> eventsDelivered_{0};
    // raiseDirect waits on it for the events before its own, or a stop.
    std::mutex deliveryLock_;
    std::condition_variable deliveryChanged_;
    // Task thread only: settled when the file closes.
    TaskOutcome outcome_ = TaskOutcome::incomplete;
    mutable std::mutex finalReasonLock_;
    std::string finalReason_;   // guarded by finalReasonLock_
    DownloadFailures failures_; // guarded by finalReasonLock_
    Failure endedOn_;           // the cause of the latest failed connection; the same lock
    FileOpening opening_ = FileOpening::created; // the first connection, before the file opens

    std::unique_ptr<RateLimiter> rateLimiter_; // with a rate limit only
    TransferCounters counters_;
    SegmentTable segments_;
    OutputFile file_;
    CommandQueue commandQueue_;

    mutable std::mutex pathLock_;
    std::string localFilePath_;

    mutable std::mutex countLock_;
    std::condition_variable countChanged_; // running_ changed; stop() waits on it
    std::int32_t running_ = 0;
    std::int32_t started_ = 0;

    std::mutex connectionListLock_;
    std::vector<std::unique_ptr<Connection>> connections_;

    // Last: its thread reads the segment table and flushes the file, so it ends first.
    DurableRecorder recorder_;
};

} // namespace engine
