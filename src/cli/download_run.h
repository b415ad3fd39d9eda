#pragma once
// One download through the engine, from addTask to the task's end, with the progress
// line, the engine's log lines and the same-name question on the way.

#include "cli/checksum.h"
#include "cli/console_posix.h"
#include "cli/json_progress.h"
#include "cli/stop_signals_posix.h"
#include "download/completion.h"
#include "download/engine/download_options.h"
#include "download/engine/engine_constants.h"
#include "download/http/proxy_choice.h"
#include "download/resume/partial_file_record.h"
#include "download/resume/resume_plan.h"
#include "download/http/request_extras.h"
#include "download/http/shared_tls.h"

#include <memory>
#include <optional>
#include <string>

struct RunSettings {
    std::string address;
    std::string localTarget; // the save folder with a trailing '/'
    std::string shownName;   // the file's name on the progress line; the engine's when empty
    int connections = 5;
    int retries = 999;
    bool quiet = false;
    bool progressLine = true; // off while other downloads share the terminal
    bool verbose = false;
    http::ProxySettings proxies;   // chosen again for every address the download reaches
    std::string caCertificateFile; // empty: the system's store only
    bool insecure = false;
    // The run's TLS context, made at its first https connection; none: the task makes its own.
    std::shared_ptr<http::SharedTlsContext> sharedTls;
    // Where the run's connections wait for its next download; none: each closes at its end.
    std::shared_ptr<http::IdleConnections> idleConnections;
    // Threads kept for the run's next download; none: each download starts its own.
    std::shared_ptr<platform::WorkerPool> workers;
    http::RequestExtras requestExtras; // the user's header lines and cookies
    // The partial file to go on with (localTarget is then its path); none for a new file.
    std::optional<engine::PartialFile> partial;
    std::int64_t rateLimit = 0;   // bytes per second over all connections; 0: none
    JsonProgress* json = nullptr; // --progress json: the lines instead of the human progress
    // With a checksum: fed with the file's bytes as they are written.
    std::shared_ptr<RunningDigest> digest;
};

enum class RunEnding {
    ended,       // the engine reported the task's end
    interrupted, // a stop signal ended it (the task may still have reported its end)
    refused,     // the engine did not take the task
};

struct RunResult {
    RunEnding ending = RunEnding::refused;
    FinishedTask task;                // outcome and the file the task reported, as far as known
    std::string lastError;            // why the task ended failing (failureReason), if it did
    std::optional<double> totalBytes; // the size the task reported, if it got that far
    // The task had not ended when the wait after a stop ran out; its threads may still run,
    // so the process must end without tearing down what they use.
    bool taskStillRunning = false;
};

// The reason the tool gives for a failure ("原因：" and this), also the JSON reason.
[[nodiscard]] std::string failureReason(const RunResult& run);

// The engine's waits for the tool's tasks: its own, unless a test shortens them.
[[nodiscard]] engine::EngineTimings toolEngineTimings();

// What the tool chooses for its tasks: the retry budget, larger reads, an end at once to
// failures that retrying cannot mend (the window retries those), the proxies and the
// certificates trusted.
[[nodiscard]] engine::DownloadOptions downloadOptionsFor(const RunSettings& settings);

// Runs the task on the calling thread's watch; returns when it has ended or was stopped.
// The engine writes the partial file's record through record.
[[nodiscard]] RunResult runDownload(const RunSettings& settings, const PartialFileRecord& record,
                                    Console& console, StopSignals& signals);
