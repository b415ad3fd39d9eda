#include "cli/list_runner.h"

#include "cli/cli_texts.h"
#include "cli/list_summary.h"
#include "cli/stop_signals_posix.h"
#include "download/http/http_texts.h"
#include "download/http/login.h"
#include "platform/thread.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The list's state shared by the threads that run its jobs.
class ListProgress {
public:
    explicit ListProgress(std::size_t listed) : finished_(listed) {}

    // The next job to start, none once the list is done or stopped.
    std::optional<std::size_t> take() {
        std::lock_guard guard(lock_);
        if (ended_ || next_ == finished_.size())
            return std::nullopt;
        return next_++;
    }

    void finish(std::size_t index, FinishedJob job, const JobOutcome& outcome) {
        std::lock_guard guard(lock_);
        finished_[index] = std::move(job);
        taskStillRunning_ = taskStillRunning_ || outcome.taskStillRunning;
        // A stop that came between two downloads (at a question, say) ends the list too.
        if (outcome.stopped || outcome.taskStillRunning || stopSignalled())
            ended_ = true;
    }

    // The jobs that ran, in the list's order.
    [[nodiscard]] std::vector<FinishedJob> finished() const {
        std::vector<FinishedJob> ran;
        for (const std::optional<FinishedJob>& job : finished_)
            if (job)
                ran.push_back(*job);
        return ran;
    }

    [[nodiscard]] bool taskStillRunning() const { return taskStillRunning_; }

private:
    std::mutex lock_;
    std::vector<std::optional<FinishedJob>> finished_;
    std::size_t next_ = 0;
    bool ended_ = false;
    bool taskStillRunning_ = false;
};

std::string placeText(std::size_t number, std::size_t listed) {
    return "[" + std::to_string(number) + "/" + std::to_string(listed) + "]";
}

// Takes jobs until none is left; tagged: head each job's lines with its place.
void runJobs(const std::vector<DownloadJob>& jobs, bool quiet, bool tagged, Console& console,
             const JobRunner& runJob, ListProgress& list) {
    while (const std::optional<std::size_t> index = list.take()) {
        const std::size_t number = *index + 1;
        const std::string place = placeText(number, jobs.size());
        const std::string shown = shownLink(jobs[*index]);
        if (!quiet)
            console.printLine(place + " " + shown);
        Console jobConsole = tagged ? console.withPrefix(place + " ") : console;
        const JobOutcome outcome = runJob(jobs[*index], number, jobConsole);
        list.finish(*index, {number, shown, outcome.status == exitSuccess, outcome.reason},
                    outcome);
    }
}

} // namespace

std::string shownLink(const DownloadJob& job) {
    if (job.controlCharacters)
        return http::fillText(listLineText, {std::to_string(job.listLine)});
    return http::withLoginMasked(job.link);
}

ListOutcome runList(const std::vector<DownloadJob>& jobs, bool quiet, int atOnce, Console& console,
                    const JobRunner& runJob) {
    ListProgress progress(jobs.size());
    const std::size_t threads =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(atOnce, 1)), 1, jobs.size());
    const bool tagged = threads > 1;
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i) {
        std::optional<std::thread> helper =
            platform::startThread([&] { runJobs(jobs, quiet, tagged, console, runJob, progress); });
        if (!helper)
            break; // fewer at once: the threads there are take the whole list
        helpers.push_back(std::move(*helper));
    }
    runJobs(jobs, quiet, tagged, console, runJob, progress);
    for (std::thread& helper : helpers)
        helper.join();

    ListOutcome list;
    const std::vector<FinishedJob> finished = progress.finished();
    list.taskStillRunning = progress.taskStillRunning();
    const bool allSucceeded = finished.size() == jobs.size() &&
                              std::all_of(finished.begin(), finished.end(),
                                          [](const FinishedJob& job) { return job.succeeded; });
    list.status = allSucceeded ? exitSuccess : exitFailed;
    if (!quiet || !allSucceeded)
        for (const std::string& line : listSummary(finished, jobs.size()))
            console.printLine(line);
    return list;
}
