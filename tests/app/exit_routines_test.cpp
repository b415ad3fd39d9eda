/*
 * Tests ExitList. Routines run in the order first added, and a duplicate add is ignored. A second
 * runAll adds nothing to calls, and discard leaves nothing to run.
 */
#include "app/exit_routines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string calls;
void first() {
    calls += "1";
}
void second() {
    calls += "2";
}

} // namespace

TEST(ExitList, RunsEachRoutineOnceInTheOrderAdded) {
    calls.clear();
    ExitList list;
    list.add(second);
    list.add(first);
    list.add(second); // already listed
    list.runAll();
    list.runAll();
    EXPECT_EQ(calls, "21");
}

TEST(ExitList, DiscardedListRunsNothing) {
    calls.clear();
    ExitList list;
    list.add(first);
    list.discard();
    list.runAll();
    EXPECT_EQ(calls, "");
}
