#include "cli/download_run.h"

#include "cli/cli_texts.h"
#include "cli/printable_line.h"
#include "cli/progress_line.h"
#include "cli/wake_event_posix.h"
#include "download/completion.h"
#include "download/download.h"
#include "download/download_slot.h"
#include "download/test_settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto tickPeriod = 1000ms;
// How often the JSON lines look for a change of state between two ticks.
constexpr auto jsonPollPeriod = 100ms;
constexpr std::int32_t receiveBlockSize = 128 * 1024; // also each connection's buffer
// Parts smaller than this are not worth a connection of their own: on a fast link one
// connection fetches them in the time another takes to be set up.
constexpr std::int64_t smallestPart = 1024 * 1024;
// A file up to this size is read whole before it is created: see wholeBodyLimit. Beyond
// it, faulting in the memory for the body costs more than the record it saves.
constexpr std::int64_t wholeBodyLimit = 256 * 1024;
constexpr int ticksPerPlainLine = 5; // progress to a file or pipe every few seconds
// How long to wait for the task's end after a stop: the engine's own stop wait plus the
// time to write what its connections hold.
constexpr auto stoppedTaskGrace = 10s;

// What the engine threads report, read by the main loop. Shared so that a callback that
// comes late (after a stop that gave up waiting) still finds it alive.
struct TaskReport {
    // Held by a routine while it uses the objects of the run (downloader, console,
    // signals); once detached is set under it, no routine touches them again.
    std::mutex routineLock;
    bool detached = false;
    std::mutex lock;
    std::optional<std::string> filePath;
    std::optional<double> totalBytes;
    TaskOutcome outcome = TaskOutcome::incomplete;
    std::string reason;              // why the task ended, once it has
    std::int64_t alreadyPresent = 0; // bytes a continued file held before this run
    bool fileAnnounced = false;      // the file announcer has been called
    std::atomic<bool> ended{false};
    WakeEvent taskEnded; // this run's loop only: other downloads may run beside it
};

// For tests only, as in the window: SWFDL_TEST_RETRY_WAIT_MS replaces the pause before a
// retry, so that a soak under many faults takes seconds per download instead of minutes.
// SWFDL_TEST_RECORD_PERIOD_MS likewise shortens the time between two records, so that a
// power-cut test reaches many cut points per second.
void applyTestWaits(engine::EngineTimings& timings) {
    if (auto wait = testRetryWait())
        timings.retryWait = *wait;
    if (auto period = testSettingNumber("SWFDL_TEST_RECORD_PERIOD_MS"); period && *period > 0)
        timings.recordPeriod = std::chrono::milliseconds(*period);
}

// For tests only: SWFDL_TEST_SMALLEST_PART lowers the smallest part, so that a test of
// ranges and connections splits a file of kilobytes as it would split a large one.
std::int64_t smallestPartFor() {
    if (auto part = testSettingNumber("SWFDL_TEST_SMALLEST_PART"); part && *part > 0)
        return *part;
    return smallestPart;
}

TaskParam taskSettings(const RunSettings& settings) {
    TaskParam param = makeStartupTaskParam();
    setPerDownloadValues(param, nullptr); // the run sets its own event routine
    param.connectionCount = settings.connections;
    // The window reads 10240 bytes per cycle into a 20480-byte buffer; the tool's larger
    // cycles make a sixth of the calls, counter updates and data events. Much larger ones
    // cost a single connection time: a cycle waits for its whole block to arrive.
    param.receiveBlockSize = receiveBlockSize;
    param.address = settings.address;
    param.localTarget = settings.localTarget;
    return param;
}

// The reason the tool gives for the end: the failure the task ended on, or, when that one
// has no words of its own (a failed write), the latest failure before it.
std::string endingReason(const DownloadFailures& failures) {
    std::string reason = failureReason(failures.ending);
    if (reason.empty() && failures.ending.kind != FailureKind::stopped)
        reason = failureReason(failures.last);
    return printableLine(reason);
}

std::int32_t answerFileExists(Console& console) {
    if (!console.interactive())
        return static_cast<std::int32_t>(FileExistsAnswer::renameAutomatically);
    const std::optional<bool> goOn = console.ask(fileExistsQuestion);
    return static_cast<std::int32_t>(goOn.value_or(false) ? FileExistsAnswer::renameAutomatically
                                                          : FileExistsAnswer::giveUp);
}

EventCallback eventRoutine(const std::shared_ptr<TaskReport>& report, Download& downloader,
                           Console& console) {
    return [report, &downloader, &console](std::int32_t type, std::int32_t, std::int32_t,
                                           std::int32_t arg4, std::int32_t) -> std::int32_t {
        std::lock_guard alive(report->routineLock);
        const auto event = static_cast<DownloadEvent>(type);
        if (report->detached)
            return event == DownloadEvent::fileExists
                       ? static_cast<std::int32_t>(FileExistsAnswer::giveUp)
                       : 0;
        switch (event) {
        case DownloadEvent::fileExists:
            return answerFileExists(console);
        case DownloadEvent::sizeKnown: {
            // The event's size stops at 2 GiB - 1; the engine's own holds any size.
            std::string path = getLocalFilePath(downloader);
            const std::int64_t total = getTotalLength(downloader);
            std::lock_guard guard(report->lock);
            report->filePath = std::move(path);
            report->totalBytes = static_cast<double>(total);
            return 0;
        }
        case DownloadEvent::taskEnded: {
            std::string reason = endingReason(getFailures(downloader));
            {
                std::lock_guard guard(report->lock);
                report->outcome = static_cast<TaskOutcome>(arg4);
                report->reason = std::move(reason);
            }
            report->ended = true;
            report->taskEnded.wake();
            return 0;
        }
        default:
            return 0;
        }
    };
}

LogCallback logRoutine(const std::shared_ptr<TaskReport>& report, Console& console, bool verbose) {
    return [report, &console, verbose](std::int32_t, std::string_view timeText,
                                       std::string_view message, std::int32_t, std::int32_t) {
        std::lock_guard alive(report->routineLock);
        if (report->detached)
            return;
        if (verbose)
            console.printLine(std::string(timeText) + " " + printableLine(message));
    };
}

// What the file the engine opens holds, told once: the user learns that the download goes
// on or starts anew, and the progress counts what was there before. unprovable: the partial
// file's record holds no validator that could show the server's file unchanged, so the
// engine writes it anew.
engine::ResumePlan::FileAnnouncer fileAnnouncer(const std::shared_ptr<TaskReport>& report,
                                                Console& console, bool quiet, bool unprovable) {
    return [report, &console, quiet, unprovable](const engine::PartialFile& state,
                                                 engine::FileOpening opening) {
        std::lock_guard alive(report->routineLock);
        bool firstCall = false;
        {
            std::lock_guard guard(report->lock);
            firstCall = !report->fileAnnounced;
            report->fileAnnounced = true;
            if (firstCall && opening == engine::FileOpening::continued)
                report->alreadyPresent = engine::coveredBytes(state.present);
        }
        if (report->detached || !firstCall || quiet)
            return;
        if (opening == engine::FileOpening::continued)
            console.printLine(std::string(continuingText) + state.path);
        else if (opening == engine::FileOpening::restarted)
            console.printLine(
                std::string(unprovable ? unprovableRestartText : serverFileChangedText) +
                state.path);
        else if (opening == engine::FileOpening::restartedWithoutRanges)
            console.printLine(std::string(rangesIgnoredRestartText) + state.path);
    };
}

// The JSON lines of a download: every tick, and whenever a poll finds the state changed.
class JsonView {
public:
    explicit JsonView(JsonProgress& json) : json_(json) {}

    void tick(Download& downloader, TaskReport& report) {
        json_.report(recordOf(downloader, report));
    }

    void poll(Download& downloader, TaskReport& report) {
        JsonProgressRecord record = recordOf(downloader, report, false);
        if (json_.stateChanged(record.state))
            json_.report(std::move(record));
    }

    // What the task reported at its end, for the closing line.
    void close(const RunResult& result) {
        JsonProgressRecord record = json_.last();
        if (result.totalBytes && *result.totalBytes >= 0) {
            record.total = static_cast<std::int64_t>(*result.totalBytes);
            if (result.task.outcome == TaskOutcome::complete)
                record.bytes = *record.total;
        }
        if (result.task.filePath)
            record.path = *result.task.filePath;
        json_.remember(std::move(record));
    }

private:
    // speedNow: take the speed counter, which runs per tick; a poll between ticks gives
    // the last tick's speed instead.
    JsonProgressRecord recordOf(Download& downloader, TaskReport& report, bool speedNow = true) {
        JsonProgressRecord record = json_.last();
        record.bytes = getDownloadedLength(downloader);
        if (speedNow)
            record.speed = getSpeed(downloader);
        record.connections = getReceivingConnections(downloader);
        const RetryWaits waits = getRetryWaits(downloader);
        record.retry = std::max(record.retry, waits.retryNumber);
        std::lock_guard guard(report.lock);
        record.bytes += report.alreadyPresent;
        if (report.totalBytes && *report.totalBytes >= 0) // -1: the server gave no size
            record.total = static_cast<std::int64_t>(*report.totalBytes);
        if (report.filePath)
            record.path = *report.filePath;
        const bool waiting = waits.waiting > 0 && record.connections == 0;
        record.state = waiting ? JsonState::waiting : JsonState::receiving;
        record.reason.reset();
        if (waiting)
            if (std::string why = failureReason(getFailures(downloader).last); !why.empty())
                record.reason = std::move(why);
        return record;
    }

    JsonProgress& json_;
};

class ProgressView {
public:
    ProgressView(const RunSettings& settings, Console& console)
        : quiet_(settings.quiet || settings.json || !settings.progressLine), console_(console),
          name_(settings.shownName), started_(Clock::now()) {}

    void tick(Download& downloader, TaskReport& report) {
        ProgressFigures figures;
        figures.downloaded = getDownloadedLength(downloader);
        figures.bytesPerSecond = getSpeed(downloader);
        const int receiving = getReceivingConnections(downloader);
        const RetryWaits waits = getRetryWaits(downloader);
        const std::string lastFailure = printableLine(failureText(getFailures(downloader).last));
        {
            std::lock_guard guard(report.lock);
            figures.downloaded += report.alreadyPresent;
            figures.totalBytes = report.totalBytes;
            if (name_.empty() && report.filePath)
                name_ = fileNameOf(*report.filePath);
            // Only while nothing flows: a connection waiting beside others that receive
            // holds nothing up that the figures do not show.
            waitNote_.clear();
            if (waits.waiting > 0 && receiving == 0)
                waitNote_ = retryWaitNote(waits.retryNumber, lastFailure);
        }
        last_ = figures;
        ++ticks_;
        if (quiet_)
            return;
        if (console_.progressOnTerminal()) {
            console_.drawProgress(
                terminalProgressLine(terminalFigures(receiving), console_.columns()));
            return;
        }
        // A file or pipe gets each new retry at once, so that a log tells every one.
        const bool newRetry = !waitNote_.empty() && waits.retryNumber != retryShown_;
        if (newRetry || ticks_ % ticksPerPlainLine == 0) {
            console_.drawProgress(progressText(figures, waitNote_));
            retryShown_ = waitNote_.empty() ? 0 : waits.retryNumber;
        }
    }

    // A terminal's last line tells the size, the time taken and the average speed. When
    // every byte arrived it shows the whole size: the engine's counters are gone by then.
    void finishComplete(double totalBytes) {
        last_.totalBytes = totalBytes;
        last_.downloaded = static_cast<std::int64_t>(totalBytes);
        finish(true);
    }

    void finish(bool complete = false) {
        if (quiet_)
            return;
        if (console_.progressOnTerminal() && (complete || last_.downloaded > 0)) {
            const ClosingFigures closing{
                name_, last_.totalBytes, last_.downloaded, complete,
                std::chrono::duration<double>(Clock::now() - started_).count()};
            console_.drawProgress(closingLine(closing, console_.columns()));
        }
        console_.endProgress();
    }

private:
    // Time left comes from the speeds of the last few ticks, so that one slow second does
    // not make it jump.
    static constexpr std::size_t speedsForTimeLeft = 5;

    // Printable already here, so that the line is fitted to the width it will take.
    static std::string fileNameOf(const std::string& path) {
        return printableLine(path.substr(path.find_last_of('/') + 1));
    }

    TerminalFigures terminalFigures(int receiving) {
        recentSpeeds_.push_back(last_.bytesPerSecond);
        if (recentSpeeds_.size() > speedsForTimeLeft)
            recentSpeeds_.erase(recentSpeeds_.begin());
        TerminalFigures figures;
        figures.name = name_;
        figures.totalBytes = last_.totalBytes;
        figures.downloaded = last_.downloaded;
        figures.bytesPerSecond = last_.bytesPerSecond;
        figures.secondsLeft = estimateSecondsLeft(last_, recentSpeeds_);
        figures.receiving = receiving;
        figures.waitNote = waitNote_;
        return figures;
    }

    bool quiet_;
    Console& console_;
    std::string name_;
    Clock::time_point started_;
    ProgressFigures last_;
    std::vector<std::int64_t> recentSpeeds_;
    int ticks_ = 0;
    std::string waitNote_;        // why nothing flows, at the latest tick
    std::int32_t retryShown_ = 0; // the retry the latest plain line told of
};

// Waits for the task's end after destroyDownload, for a bounded time. A task still running
// then is cut loose: its routines no longer touch what this run owns.
void awaitStoppedTask(TaskReport& report) {
    const auto deadline = Clock::now() + stoppedTaskGrace;
    while (!report.ended && Clock::now() < deadline)
        report.taskEnded.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min<Clock::duration>(deadline - Clock::now(), 100ms)));
    std::lock_guard alive(report.routineLock);
    report.detached = !report.ended;
}

RunResult resultOf(RunEnding ending, TaskReport& report) {
    std::lock_guard guard(report.lock);
    RunResult result;
    result.ending = ending;
    result.task.filePath = report.filePath;
    result.task.outcome = report.ended ? report.outcome : TaskOutcome::incomplete;
    result.lastError = report.reason;
    result.totalBytes = report.totalBytes;
    result.taskStillRunning = report.detached;
    return result;
}

} // namespace

std::string failureReason(const RunResult& run) {
    return run.lastError;
}

engine::EngineTimings toolEngineTimings() {
    engine::EngineTimings timings;
    applyTestWaits(timings);
    return timings;
}

engine::DownloadOptions downloadOptionsFor(const RunSettings& settings) {
    // The retry budget is the engine's own setting, not a member of the task record.
    engine::DownloadOptions options;
    options.retry.budget = settings.retries;
    // What retrying cannot mend ends the download at once, with its reason.
    options.retry.endOnPermanentFailure = true;
    options.transfer.receiveBufferSize = receiveBlockSize;
    options.transfer.smallestPart = smallestPartFor();
    options.transfer.wholeBodyLimit = wholeBodyLimit;
    // The tool draws its progress at its own pace and waits for no event but the end.
    options.transfer.reportsInBatches = true;
    // Without validators, a retry checks that the server's file is still the same.
    options.integrity.checkOverlapWithoutValidator = true;
    options.network.proxies = settings.proxies;
    options.network.tls.caCertificateFile = settings.caCertificateFile;
    options.network.tls.insecure = settings.insecure;
    options.network.tls.shared = settings.sharedTls;
    // Closed ranges and connections kept for the next request: no byte is sent twice, and
    // a list's files follow each other over the connections already open.
    options.network.lastingConnections = true;
    options.network.idleConnections = settings.idleConnections;
    options.transfer.workers = settings.workers;
    options.network.requestExtras = settings.requestExtras;
    // A signed address's query ("?token=...") is no part of the file's name.
    options.naming.nameWithoutQuery = true;
    options.transfer.rateLimit = settings.rateLimit;
    // Shared: a task cut loose after a stop may still write while this run is gone.
    if (settings.digest)
        options.transfer.written =
            [digest = settings.digest](std::int64_t position, std::string_view bytes) {
            digest->written(position, bytes);
        };
    return options;
}

RunResult runDownload(const RunSettings& settings, const PartialFileRecord& record,
                      Console& console, StopSignals& signals) {
    auto report = std::make_shared<TaskReport>();
    Download downloader;
    engine::setEngineTimings(downloader, toolEngineTimings());
    engine::setDownloadOptions(downloader, downloadOptionsFor(settings));
    engine::ResumePlan plan;
    plan.partial = settings.partial;
    const bool unprovable = settings.partial && !engine::canProveSameFile(*settings.partial);
    plan.keepRecord = record.keeper();
    plan.announceFile = fileAnnouncer(report, console, settings.quiet, unprovable);
    engine::setResumePlan(downloader, std::move(plan));
    TaskParam param = taskSettings(settings);
    param.eventCallback = eventRoutine(report, downloader, console);
    param.logCallback = logRoutine(report, console, settings.verbose);
    if (!addTask(downloader, param))
        return resultOf(RunEnding::refused, *report);

    ProgressView progress(settings, console);
    std::optional<JsonView> json;
    if (settings.json)
        json.emplace(*settings.json);
    auto nextTick = Clock::now() + tickPeriod;
    auto nextPoll = Clock::now();
    while (!report->ended) {
        if (signals.stopRequested()) {
            destroyDownload(downloader);
            awaitStoppedTask(*report);
            progress.finish();
            RunResult stopped = resultOf(RunEnding::interrupted, *report);
            if (json)
                json->close(stopped);
            return stopped;
        }
        const auto now = Clock::now();
        if (now >= nextTick) {
            if (json)
                json->tick(downloader, *report);
            else
                progress.tick(downloader, *report);
            nextTick = std::max(nextTick + tickPeriod, now);
            continue;
        }
        if (json && now >= nextPoll) {
            json->poll(downloader, *report);
            nextPoll = now + jsonPollPeriod;
        }
        const auto wake = json ? std::min(nextTick, nextPoll) : nextTick;
        signals.wait(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now) + 1ms,
                     report->taskEnded);
    }
    RunResult result = resultOf(RunEnding::ended, *report);
    if (json)
        json->close(result);
    if (result.task.outcome == TaskOutcome::complete && result.totalBytes)
        progress.finishComplete(*result.totalBytes);
    else
        progress.finish();
    return result;
}
