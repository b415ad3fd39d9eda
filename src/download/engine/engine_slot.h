#pragma once
// The engine's side of the download object: the slot that refers to the running task, and
// the settings a test may change on it.

#include "download/download.h"
#include "download/engine/engine_constants.h"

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
    std::int32_t lastTaskHandle = 0;
};

// Waits used by the tasks that the object starts from now on.
void setEngineTimings(Download& download, const EngineTimings& timings);

// Whether the object still refers to a task (running, or ending before its slot is emptied).
bool holdsTask(Download& download);

} // namespace engine

struct Download::Slot {
    std::shared_ptr<engine::SlotState> state = std::make_shared<engine::SlotState>();
};
