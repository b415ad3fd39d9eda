#pragma once
// The engine's side of the download object: the slot that refers to the running task.

#include "download/engine/download_options.h"
#include "download/engine/engine_constants.h"
#include "download/resume/resume_plan.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace engine {

class Task;

// Shared by the object and its task, so that a task ending after the object is gone can
// still look at (and leave alone) the slot.
struct SlotState {
    std::mutex lock;
    std::shared_ptr<Task> task; // empty, or the task the object runs
    EngineTimings timings;
    DownloadOptions options;
    ResumePlan resumePlan; // for the next task only
    std::int32_t lastTaskHandle = 0;
};

} // namespace engine
