#include "cli/download_run.h"

#include "cli/progress_line.h"
#include "download/completion.h"
#include "download/download.h"
#include "download/download_slot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto tickPeriod = 1000ms;
constexpr int ticksPerPlainLine = 5; // progress to a file or pipe every few seconds
// How long to wait for the task's end after a stop: the engine's own stop wait plus the
// time to write what its connections hold.
constexpr auto stoppedTaskGrace = 10s;

// What the engine threads report, read by the main loop. Shared so that a callback that
// comes late (after a stop that gave up waiting) still finds it alive.
struct TaskReport {
    std::mutex lock;
    std::optional<std::string> filePath;
    std::optional<double> totalBytes;
    TaskOutcome outcome = TaskOutcome::incomplete;
    std::string lastError;
    std::atomic<bool> ended{false};
};

TaskParam taskSettings(const RunSettings& settings) {
    TaskParam param = makeStartupTaskParam();
    setPerDownloadValues(param, nullptr); // the run sets its own event routine
    param.connectionCount = settings.connections;
    // The window reads 10240 bytes per cycle; the largest cycle halves the receive calls
    // and the counter updates of a fast transfer.
    param.receiveBlockSize = 20480;
    param.address = settings.address;
    param.localTarget = settings.localTarget;
    return param;
}

std::int32_t answerFileExists(Console& console) {
    if (!console.interactive())
        return static_cast<std::int32_t>(FileExistsAnswer::renameAutomatically);
    const std::optional<bool> goOn = console.ask(fileExistsQuestion);
    return static_cast<std::int32_t>(goOn.value_or(false) ? FileExistsAnswer::renameAutomatically
                                                          : FileExistsAnswer::giveUp);
}

EventCallback eventRoutine(const std::shared_ptr<TaskReport>& report, Download& downloader,
                           Console& console, StopSignals& signals) {
    return [report, &downloader, &console, &signals](std::int32_t type, std::int32_t,
                                                     std::int32_t arg3, std::int32_t arg4,
                                                     std::int32_t) -> std::int32_t {
        switch (static_cast<DownloadEvent>(type)) {
        case DownloadEvent::fileExists:
            return answerFileExists(console);
        case DownloadEvent::sizeKnown: {
            std::string path = getLocalFilePath(downloader);
            std::lock_guard guard(report->lock);
            report->filePath = std::move(path);
            report->totalBytes = static_cast<double>(arg3);
            return 0;
        }
        case DownloadEvent::taskEnded: {
            {
                std::lock_guard guard(report->lock);
                report->outcome = static_cast<TaskOutcome>(arg4);
            }
            report->ended = true;
            signals.wake();
            return 0;
        }
        default:
            return 0;
        }
    };
}

LogCallback logRoutine(const std::shared_ptr<TaskReport>& report, Console& console,
                       bool verbose) {
    constexpr std::int32_t errorLevel = 3;
    return [report, &console, verbose](std::int32_t, std::string_view timeText,
                                       std::string_view message, std::int32_t level,
                                       std::int32_t) {
        if (level == errorLevel) {
            std::lock_guard guard(report->lock);
            report->lastError = std::string(message);
        }
        if (verbose)
            console.printLine(std::string(timeText) + " " + std::string(message));
    };
}

class ProgressView {
public:
    ProgressView(const RunSettings& settings, Console& console)
        : quiet_(settings.quiet), console_(console) {}

    void tick(Download& downloader, TaskReport& report) {
        ProgressFigures figures;
        figures.downloaded = getDownloadedLength(downloader);
        figures.bytesPerSecond = getSpeed(downloader);
        {
            std::lock_guard guard(report.lock);
            figures.totalBytes = report.totalBytes;
        }
        last_ = figures;
        ++ticks_;
        if (quiet_)
            return;
        if (console_.progressOnTerminal())
            console_.drawProgress(terminalProgressLine(figures, console_.columns()));
        else if (ticks_ % ticksPerPlainLine == 0)
            console_.drawProgress(progressText(figures));
    }

    // The last line shows the whole size when every byte arrived; the engine's counters
    // are gone by then.
    void finishComplete(double totalBytes) {
        if (!quiet_ && console_.progressOnTerminal()) {
            last_.totalBytes = totalBytes;
            last_.downloaded = static_cast<std::int64_t>(totalBytes);
            console_.drawProgress(terminalProgressLine(last_, console_.columns()));
        }
        finish();
    }

    void finish() {
        if (!quiet_)
            console_.endProgress();
    }

private:
    bool quiet_;
    Console& console_;
    ProgressFigures last_;
    int ticks_ = 0;
};

// Waits for the task's end after destroyDownload, for a bounded time.
void awaitStoppedTask(const TaskReport& report, StopSignals& signals) {
    const auto deadline = Clock::now() + stoppedTaskGrace;
    while (!report.ended && Clock::now() < deadline)
        signals.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min<Clock::duration>(deadline - Clock::now(), 100ms)));
}

RunResult resultOf(RunEnding ending, TaskReport& report) {
    std::lock_guard guard(report.lock);
    RunResult result;
    result.ending = ending;
    result.task.filePath = report.filePath;
    result.task.outcome = report.ended ? report.outcome : TaskOutcome::incomplete;
    result.lastError = report.lastError;
    result.totalBytes = report.totalBytes;
    return result;
}

} // namespace

RunResult runDownload(const RunSettings& settings, Console& console, StopSignals& signals) {
    auto report = std::make_shared<TaskReport>();
    Download downloader;
    // The retry budget is the engine's own setting, not a member of the task record.
    engine::EngineTimings timings;
    timings.retryBudget = settings.retries;
    engine::setEngineTimings(downloader, timings);
    TaskParam param = taskSettings(settings);
    param.eventCallback = eventRoutine(report, downloader, console, signals);
    param.logCallback = logRoutine(report, console, settings.verbose);
    if (!addTask(downloader, param))
        return resultOf(RunEnding::refused, *report);

    ProgressView progress(settings, console);
    auto nextTick = Clock::now() + tickPeriod;
    while (!report->ended) {
        if (signals.stopRequested()) {
            destroyDownload(downloader);
            awaitStoppedTask(*report, signals);
            progress.finish();
            return resultOf(RunEnding::interrupted, *report);
        }
        const auto now = Clock::now();
        if (now >= nextTick) {
            progress.tick(downloader, *report);
            nextTick = std::max(nextTick + tickPeriod, now);
            continue;
        }
        signals.wait(std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now) + 1ms);
    }
    RunResult result = resultOf(RunEnding::ended, *report);
    if (result.task.outcome == TaskOutcome::complete && result.totalBytes)
        progress.finishComplete(*result.totalBytes);
    else
        progress.finish();
    return result;
}
