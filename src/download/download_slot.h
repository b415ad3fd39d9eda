#pragma once
// What a test or the program may set or see on a download object's slot, apart from its
// task.

#include "download/download.h"
#include "download/engine/download_options.h"
#include "download/engine/engine_constants.h"
#include "download/resume/resume_plan.h"

namespace engine {

// Waits used by the tasks that the object starts from now on.
void setEngineTimings(Download& download, const EngineTimings& timings);

// What the tasks that the object starts from now on do: retries, network, limits.
void setDownloadOptions(Download& download, const DownloadOptions& options);

// Makes the next task started by addTask continue a partial file, or keep the record of
// its file, as the plan says. The window never sets one.
void setResumePlan(Download& download, ResumePlan plan);

// Whether the object still refers to a task (running, or ending before its slot is emptied).
bool holdsTask(Download& download);

} // namespace engine
