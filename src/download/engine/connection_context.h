#pragma once
// What a connection sees of its task: the shared parts it reads and writes (settings,
// timings, options, session, segment table, output file, counters) and the few calls by which it
// reports to the task thread. The task implements it; a connection knows nothing more of
// the task, so that the task may own its connections without the two including each other.

#include "download/download_events.h"
#include "download/engine/download_options.h"
#include "download/failure.h"
#include "download/engine/engine_constants.h"
#include "download/engine/output_file.h"
#include "download/resume/resume_state.h"
#include "download/engine/segment_table.h"
#include "download/http/http_texts.h"
#include "download/http/log_level.h"
#include "download/http/session.h"
#include "download/task_param.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class RateLimiter;

class ConnectionContext {
public:
    virtual const TaskParam& settings() const = 0;
    virtual const EngineTimings& timings() const = 0;
    virtual const DownloadOptions& options() const = 0;
    virtual http::HttpSession& session() = 0;
    virtual SegmentTable& segments() = 0;
    virtual OutputFile& file() = 0;
    virtual ResumeState& resume() = 0;
    // Whether the partial file's record is kept: connections then write what they receive
    // at least every flushPeriod.
    virtual bool keepsRecord() const = 0;
    // Right before the output file is opened: its keeper learns what the file will hold.
    // recordFirst: a record claiming nothing is written before a new file is created, so
    // that a cut leaves a file known as partial; not for a body already read whole.
    virtual void announceFile(FileOpening opening, std::vector<ByteRange> present,
                              bool recordFirst) = 0;
    // The output file is open and the segment table built for it.
    virtual void fileReady() = 0;
    virtual bool stopRequested() const = 0;
    // A reply showed the server's file replaced since the first reply: the task ends, every
    // connection stops, and no byte of the new file joins the old ones.
    virtual void serverFileChanged() = 0;
    virtual std::int32_t speedShare() const = 0;
    // The limit shared by all the task's connections; none without one.
    virtual RateLimiter* rateLimiter() = 0;
    // Whether queued startConnection commands may still hand out entries.
    virtual bool startsOutstanding() const = 0;

    virtual std::string localFilePath() const = 0;
    virtual void setLocalFilePath(std::string path) = 0;
    virtual void setTotalSize(std::int64_t size) = 0;
    virtual void addReceived(std::int64_t bytes) = 0;
    // True the first time only: the caller then raises sizeKnown.
    virtual bool markSizeReported() = 0;

    // Queued for the task thread, in order.
    virtual void raise(DownloadEvent type, std::int32_t arg2, std::int32_t arg3,
                       std::int32_t arg4) = 0;
    virtual void log(std::int32_t connection, std::string message, http::LogLevel level) = 0;
    // The task ends for good (rejected certificate, proxy login); reason is the log line
    // that says why.
    virtual void noteFinalReason(std::string reason) = 0;
    // A step of a connection failed (it may still retry): the task's latest failure.
    virtual void noteFailure(Failure failure) = 0;
    virtual void queueStartConnections(int count) = 0;
    // Called on the calling thread once the events queued before it have been delivered, so
    // that the routine sees them in order; 0 when there is no routine. Nothing, without
    // calling the routine, once the task has been stopped: its caller may have moved on to
    // another task and must not be asked about this one.
    virtual std::optional<std::int32_t> raiseDirect(DownloadEvent type, std::int32_t arg2,
                                                    std::int32_t arg3, std::int32_t arg4) = 0;
    // One more (+1) or one fewer (-1) connection reading a body; see ReceivingMark.
    virtual void receivingChanged(int delta) = 0;
    // One more (+1, with the number of the retry it waits for) or one fewer (-1)
    // connection waiting before a retry; see RetryWaitMark.
    virtual void retryWaitChanged(int delta, std::int32_t retryNumber) = 0;

    // The last step of a connection's thread; cause: the failure it ended on, if it failed.
    virtual void connectionEnded(std::int32_t connection, bool failed, std::int64_t position,
                                 Failure cause) = 0;

protected:
    ~ConnectionContext() = default;
};

// Held by a connection for as long as it reads a body, so that the task can tell how many
// connections receive.
class ReceivingMark {
public:
    explicit ReceivingMark(ConnectionContext& task) : task_(task) { task_.receivingChanged(+1); }
    ~ReceivingMark() { task_.receivingChanged(-1); }
    ReceivingMark(const ReceivingMark&) = delete;
    ReceivingMark& operator=(const ReceivingMark&) = delete;

private:
    ConnectionContext& task_;
};

// Held by a connection while it waits before a retry, so that the task can tell that it
// waits and for which retry.
class RetryWaitMark {
public:
    RetryWaitMark(ConnectionContext& task, std::int32_t retryNumber) : task_(task) {
        task_.retryWaitChanged(+1, retryNumber);
    }
    ~RetryWaitMark() { task_.retryWaitChanged(-1, 0); }
    RetryWaitMark(const RetryWaitMark&) = delete;
    RetryWaitMark& operator=(const RetryWaitMark&) = delete;

private:
    ConnectionContext& task_;
};

} // namespace engine
