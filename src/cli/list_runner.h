#pragma once
// Several downloads, one after another or a few at once: a line names each before it
// starts, and a summary ends the list.

#include "cli/console_posix.h"
#include "cli/download_job.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Runs one job; number is its place in the list (from 1), console the one its lines go to.
using JobRunner =
    std::function<JobOutcome(const DownloadJob& job, std::size_t number, Console& console)>;

struct ListOutcome {
    int status = exitFailed; // exitSuccess only when every job succeeded
    bool taskStillRunning = false;
};

// Runs the jobs in the list's order, at most atOnce at a time, until the last or one that a
// stop signal ended; the jobs not yet started then stay so. With more than one at a time,
// each job's lines are headed by its "[K/TOTAL] " so that they stay apart. With quiet, the
// lines before each job are left out and the summary only comes when something failed.
[[nodiscard]] ListOutcome runList(const std::vector<DownloadJob>& jobs, bool quiet, int atOnce,
                                  Console& console, const JobRunner& runJob);

// What the messages show for a job: its link, or its line in the list when the line
// cannot be shown.
[[nodiscard]] std::string shownLink(const DownloadJob& job);
