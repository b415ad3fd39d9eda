/*
 * Moves the shared phase by a happening with a compare-and-swap loop, so moves from several
 * threads at once are never lost.
 */
#include "download/engine/task_phase.h"

#include <cassert>

namespace engine {

TaskPhase TaskLife::undergo(TaskHappening happening) {
    TaskPhase from = phase_.load();
    for (;;) {
        std::optional<TaskPhase> to = phaseAfter(from, happening);
        assert(to && "a task happening came in a phase that does not allow it");
        // A failed exchange puts the current phase into from, so the next pass computes the move
        // again from that phase.
        if (!to || phase_.compare_exchange_weak(from, *to))
            return from;
    }
}

} // namespace engine
