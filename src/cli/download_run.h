#pragma once
// One download through the engine, from addTask to the task's end, with the progress
// line, the engine's log lines and the same-name question on the way.

#include "cli/checksum.h"
#include "cli/console_posix.h"
#include "cli/json_progress.h"
#include "cli/stop_signals_posix.h"
#include "download/completion.h"
#include "download/engine/engine_constants.h"
#include "download/http/proxy_choice.h"
#include "download/engine/resume_plan.h"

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
    bool verbose = false;
    http::ProxySettings proxies; // chosen again for every address the download reaches
    std::string caCertificateFile; // empty: the system's store only
    bool insecure = false;
    // The partial file to go on with (localTarget is then its path); none for a new file.
    std::optional<engine::PartialFile> partial;
    std::int64_t rateLimit = 0; // bytes per second over all connections; 0: none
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
    FinishedTask task;     // outcome and the file the task reported, as far as known
    std::string lastError; // the engine's last error log line, if any
    std::optional<double> totalBytes; // the size the task reported, if it got that far
    // The record beside the partial file, once one was written (or the one continued).
    std::optional<std::string> recordPath;
    // The task had not ended when the wait after a stop ran out; its threads may still run,
    // so the process must end without tearing down what they use.
    bool taskStillRunning = false;
};

// The reason the tool gives for a failure ("原因：" and this), also the JSON reason: the
// engine's last error.
[[nodiscard]] std::string failureReason(const RunResult& run);

// The engine's settings for the tool's tasks: the retry budget, larger reads, and an end at
// once to failures that retrying cannot mend (the window retries those).
[[nodiscard]] engine::EngineTimings engineTimingsFor(const RunSettings& settings);

// Runs the task on the calling thread's watch; returns when it has ended or was stopped.
[[nodiscard]] RunResult runDownload(const RunSettings& settings, Console& console,
                                    StopSignals& signals);
