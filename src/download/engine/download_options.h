#pragma once
// What a front end chooses for each download it starts, apart from the address and the
// file (TaskParam) and the waits (EngineTimings). Defaults are the window's behaviour; the
// command-line tool sets its own. One sub-record per concern, so that a new choice lands
// beside the ones it belongs with.

#include "download/engine/engine_constants.h"
#include "download/http/idle_connections.h"
#include "download/http/proxy_choice.h"
#include "download/http/request_extras.h"
#include "download/http/shared_tls.h"
#include "platform/tls.h"
#include "platform/worker_pool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace engine {

// How often a connection asks again, and which failures it gives up on at once.
struct RetryPolicy {
    int budget = engine::retryBudget; // retries per connection
    // A failure that retrying cannot mend ends the connection at once instead of using up
    // the budget. The window keeps its retries; the command-line tool ends.
    bool endOnPermanentFailure = false;
};

// How the requests reach the server and which servers are trusted.
struct NetworkOptions {
    // Proxies chosen by address (the tool's --proxy and the proxy variables, the window's
    // system proxy). Unset: the task's own proxy member, as the first version had it.
    std::optional<http::ProxySettings> proxies;
    // For https: CA certificates trusted beside the system's store, whether the server's
    // certificate goes unchecked, and the context shared by the downloads of a run.
    http::TlsSettings tls;
    // The tool's header lines and cookies for every request (none in the window).
    http::RequestExtras requestExtras;
    // Connections carry request after request: ranges are closed at the end of the part
    // asked for, and a connection whose reply has been read to its end asks for the next
    // part (the tool). Unset: every request on a connection of its own, ranges open to the
    // end of the file (the window).
    bool lastingConnections = false;
    // Where lasting connections wait for the next download of the run; none: a task's
    // connections close when it ends.
    std::shared_ptr<http::IdleConnections> idleConnections;
};

// How the bytes come in.
struct TransferOptions {
    // Each connection's data buffer, the most one read cycle takes. The command-line tool
    // asks for more than the window's value: a fast transfer then makes fewer calls.
    std::int32_t receiveBufferSize = engine::dataBufferSize;
    // Bytes per second over all the task's connections together; 0: no such limit.
    std::int64_t rateLimit = 0;
    // A file is split only into parts of at least this many bytes: a connection opened for
    // less costs more than it brings, and the server's bytes sent past a part are thrown
    // away. 0: the window's rule (a file smaller than one data buffer is not split).
    std::int64_t smallestPart = 0;
    // A new file of at most this many bytes is read whole before its file is created, for
    // at most one record period: a complete one is then written at once and needs no
    // record, which would cost a second file per download. 0: files are created first.
    std::int64_t wholeBodyLimit = 0;
    // Events and log lines wait for the task thread's next wake-up (a command, a direct
    // event, or the end of the queue's pause) instead of each waking it: a short download's
    // handful then cost no wake-up each. Unset: each goes out at once, as the window draws it.
    bool reportsInBatches = false;
    // Told of each piece written into the file (its position and bytes), on the
    // connections' threads: the tool digests what comes in order as it comes.
    std::function<void(std::int64_t position, std::string_view bytes)> written;
    // Threads kept between the downloads of a run for its tasks and connections; none: each
    // has a thread of its own.
    std::shared_ptr<platform::WorkerPool> workers;
};

// What keeps a joined file the server's file.
struct IntegrityChecks {
    // When the first reply gave no validator that could condition a range (no strong ETag,
    // no date), a connection cut and asking again starts a little before its position and
    // checks those bytes against the ones it has: a file replaced at the same size is not
    // joined to the old one. The window's requests stay as they are; the tool checks.
    bool checkOverlapWithoutValidator = false;
};

// What a download may take.
struct DownloadLimits {
    // Larger files are refused before their file is created. Tests lower it to see that
    // refusal without a file of gigabytes.
    std::int64_t largestFileSize = engine::largestFileSize;
};

// How the file is named when the address names it.
struct NamingOptions {
    // The last path segment without query or fragment, as the tool names signed addresses;
    // the window keeps the first version's rule.
    bool nameWithoutQuery = false;
};

struct DownloadOptions {
    RetryPolicy retry;
    NetworkOptions network;
    TransferOptions transfer;
    IntegrityChecks integrity;
    DownloadLimits limits;
    NamingOptions naming;
};

} // namespace engine
