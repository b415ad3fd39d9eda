#include "cli/list_runner.h"

#include "cli/cli_texts.h"
#include "cli/list_summary.h"
#include "cli/stop_signals_posix.h"
#include "download/http/http_texts.h"
#include "download/http/login.h"

#include <algorithm>

std::string shownLink(const DownloadJob& job) {
    if (job.controlCharacters)
        return http::fillText(listLineText, {std::to_string(job.listLine)});
    return http::withLoginMasked(job.link);
}

ListOutcome runList(const std::vector<DownloadJob>& jobs, bool quiet, Console& console,
                    const JobRunner& runJob) {
    std::vector<FinishedJob> finished;
    ListOutcome list;
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        const std::size_t number = index + 1;
        const std::string shown = shownLink(jobs[index]);
        if (!quiet)
            console.printLine("[" + std::to_string(number) + "/" + std::to_string(jobs.size()) +
                              "] " + shown);
        const JobOutcome outcome = runJob(jobs[index]);
        finished.push_back({number, shown, outcome.status == exitSuccess, outcome.reason});
        list.taskStillRunning = list.taskStillRunning || outcome.taskStillRunning;
        // A stop that came between two downloads (at a question, say) ends the list too.
        if (outcome.stopped || outcome.taskStillRunning || stopSignalled())
            break;
    }
    const bool allSucceeded = finished.size() == jobs.size() &&
                              std::all_of(finished.begin(), finished.end(),
                                          [](const FinishedJob& job) { return job.succeeded; });
    list.status = allSucceeded ? exitSuccess : exitFailed;
    if (!quiet || !allSucceeded)
        for (const std::string& line : listSummary(finished, jobs.size()))
            console.printLine(line);
    return list;
}
