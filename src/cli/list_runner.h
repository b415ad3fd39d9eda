#pragma once
// Several downloads, one after another: a line names each before it starts, and a summary
// ends the list.

#include "cli/console_posix.h"
#include "cli/download_job.h"

#include <functional>
#include <string>
#include <vector>

using JobRunner = std::function<JobOutcome(const DownloadJob&)>;

struct ListOutcome {
    int status = exitFailed; // exitSuccess only when every job succeeded
    bool taskStillRunning = false;
};

// Runs the jobs in order until the last or one that a stop signal ended; the jobs not yet
// started then stay so. With quiet, the lines before each job are left out and the summary
// only comes when something failed.
[[nodiscard]] ListOutcome runList(const std::vector<DownloadJob>& jobs, bool quiet,
                                  Console& console, const JobRunner& runJob);

// What the messages show for a job: its link, or its line in the list when the line
// cannot be shown.
[[nodiscard]] std::string shownLink(const DownloadJob& job);
