#pragma once
// What a test or the program may set or see on a download object's slot, apart from its
// task.

#include "download/download.h"
#include "download/engine/engine_constants.h"

namespace engine {

// Waits used by the tasks that the object starts from now on.
void setEngineTimings(Download& download, const EngineTimings& timings);

// Whether the object still refers to a task (running, or ending before its slot is emptied).
bool holdsTask(Download& download);

} // namespace engine
