#pragma once
// The download object: a slot that is empty or refers to the one task it runs.

#include "download/download_events.h"
#include "download/failure.h"
#include "download/task_param.h"

#include <cstdint>
#include <memory>
#include <string>

class Download {
public:
    Download();
    ~Download(); // stops a running task as destroyDownload does
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    struct Slot; // defined by the engine
    Slot& slot() { return *slot_; }

private:
    std::unique_ptr<Slot> slot_;
};

// Starts a task from a copy of param. False when the object already holds a task or the
// address is refused; then nothing starts and no event follows.
[[nodiscard]] bool addTask(Download& download, const TaskParam& param);

// Bytes of file data received by the task; 0 when the object is empty.
std::int64_t getDownloadedLength(Download& download);

// Bytes received since the previous call, reset in the same step; 0 when empty.
std::int64_t getSpeed(Download& download);

// The task's file size: 0 until the first reply gives it (and when the object is empty),
// -1 when that reply gave none. Unlike the size event's argument, which stops at 2 GiB - 1,
// it holds any size.
std::int64_t getTotalLength(Download& download);

// Connections of the task that are receiving data at this moment; 0 when empty.
std::int32_t getReceivingConnections(Download& download);

// Connections of the task waiting before a retry at this moment, and the number of the
// retry that the latest of them to begin waiting waits for (1 for a connection's first);
// zeros when empty or before any retry.
struct RetryWaits {
    std::int32_t waiting = 0;
    std::int32_t retryNumber = 0;
};
RetryWaits getRetryWaits(Download& download);

// Why the task ended at once for a reason no retry could mend (a rejected certificate, a
// proxy wanting a login), as the engine logged it; empty when that did not happen or the
// object is empty.
std::string getFinalReason(Download& download);

// The task's failures (see DownloadFailures); the ending one is set before event 4 is
// raised. Nones when the object is empty.
DownloadFailures getFailures(Download& download);

// The task's local file path (the full output path from event 3 on); empty when empty.
std::string getLocalFilePath(Download& download);

// Stops the task if one is alive, waits at most its stopWait for the connections and
// leaves the object empty, without waiting for event 4. Nothing when empty.
void destroyDownload(Download& download);
