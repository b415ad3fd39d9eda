#pragma once
// What the download object keeps: the engine's slot, shared with the task it runs.

#include "download/download.h"
#include "download/engine/engine_slot.h"

#include <memory>

struct Download::Slot {
    std::shared_ptr<engine::SlotState> state = std::make_shared<engine::SlotState>();
};
