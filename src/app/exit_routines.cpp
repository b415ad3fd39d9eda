/*
 * Keeps a list of exit routines without duplicates or nulls that runs at most once; discard marks
 * the list as run, so a later runAll does nothing.
 */
#include "app/exit_routines.h"

#include <algorithm>

void ExitList::add(ExitRoutine routine) {
    if (routine && std::find(routines_.begin(), routines_.end(), routine) == routines_.end())
        routines_.push_back(routine);
}

void ExitList::runAll() {
    if (ran_)
        return;
    ran_ = true;
    for (ExitRoutine routine : routines_)
        routine();
}

void ExitList::discard() {
    routines_.clear();
    ran_ = true;
}

ExitList& programExitList() {
    static ExitList list;
    return list;
}
