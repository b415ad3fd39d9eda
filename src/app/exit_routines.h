#pragma once
// The platform's list of routines run once when the program ends.

#include <vector>

using ExitRoutine = void (*)();

class ExitList {
public:
    // Adds the routine unless it is already in the list.
    void add(ExitRoutine routine);
    // Runs the routines in the order they were added; later calls do nothing.
    void runAll();
    // Forgets the routines without running them (the program failed to start).
    void discard();

private:
    std::vector<ExitRoutine> routines_;
    bool ran_ = false;
};

// The process's one exit list.
ExitList& programExitList();

inline void addExitRoutine(ExitRoutine routine) {
    programExitList().add(routine);
}
