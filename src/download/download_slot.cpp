/*
 * Gives the download object's slot state, which its task shares, new timings, options or a resume
 * plan, and tells whether a task is still held. Each function takes the slot's lock for the one
 * field it reads or writes.
 */
#include "download/download_slot.h"

#include "download/download_impl.h"

namespace engine {

void setEngineTimings(Download& download, const EngineTimings& timings) {
    SlotState& slot = *download.slot().state;
    std::lock_guard guard(slot.lock);
    slot.timings = timings;
}

void setDownloadOptions(Download& download, const DownloadOptions& options) {
    SlotState& slot = *download.slot().state;
    std::lock_guard guard(slot.lock);
    slot.options = options;
}

void setResumePlan(Download& download, ResumePlan plan) {
    SlotState& slot = *download.slot().state;
    std::lock_guard guard(slot.lock);
    slot.resumePlan = std::move(plan);
}

bool holdsTask(Download& download) {
    SlotState& slot = *download.slot().state;
    std::lock_guard guard(slot.lock);
    // A task that has ended still counts until its slot is emptied.
    return slot.task != nullptr;
}

} // namespace engine
