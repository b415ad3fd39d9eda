/*
 * Checks the table of task phases and the TaskLife object that applies it. phaseAfter maps a phase
 * and a happening to the next phase, or to none where the move is a fault, and windsDown tells
 * which phases make the connections stop. TaskLife holds one phase, and its undergo returns the
 * phase held before the move. A threaded test checks that a stop and a start of ending, arriving
 * on two threads, both take effect. A last test shows what a refused move does, which differs
 * between builds with and without assertions.
 */
#include "download/engine/task_phase.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using engine::TaskHappening;
using engine::TaskLife;
using engine::TaskPhase;

// Every phase against every happening: where it leads, or none where it is a fault.
TEST(TaskPhase, EveryMoveOfTheTable) {
    using P = TaskPhase;
    using H = TaskHappening;
    // An empty optional marks a move the table refuses; the rows pair all six phases with all four
    // happenings, 24 in all.
    constexpr std::optional<P> fault;
    struct Case {
        P phase;
        H happening;
        std::optional<P> after;
    } cases[] = {
        {P::running,       H::serverFileChanged, P::fileChanged  },
        {P::running,       H::stopRequested,     P::stopping     },
        {P::running,       H::endingBegun,       P::ending       },
        {P::running,       H::endReported,       fault           },
        {P::fileChanged,   H::serverFileChanged, P::fileChanged  },
        {P::fileChanged,   H::stopRequested,     P::stopping     },
        {P::fileChanged,   H::endingBegun,       P::ending       },
        {P::fileChanged,   H::endReported,       fault           },
        {P::stopping,      H::serverFileChanged, P::stopping     },
        {P::stopping,      H::stopRequested,     P::stopping     },
        {P::stopping,      H::endingBegun,       P::endingStopped},
        {P::stopping,      H::endReported,       fault           },
        {P::ending,        H::serverFileChanged, P::ending       },
        {P::ending,        H::stopRequested,     P::endingStopped},
        {P::ending,        H::endingBegun,       fault           },
        {P::ending,        H::endReported,       P::ended        },
        {P::endingStopped, H::serverFileChanged, P::endingStopped},
        {P::endingStopped, H::stopRequested,     P::endingStopped},
        {P::endingStopped, H::endingBegun,       fault           },
        {P::endingStopped, H::endReported,       P::ended        },
        {P::ended,         H::serverFileChanged, P::ended        },
        {P::ended,         H::stopRequested,     P::ended        },
        {P::ended,         H::endingBegun,       fault           },
        {P::ended,         H::endReported,       fault           },
    };
    // A stop and an ending meet in endingStopped from either order, stopping then endingBegun or
    // ending then stopRequested; endReported is accepted only once ending has begun, and
    // endingBegun only before it.
    for (const Case& c : cases) {
        // The trace prints phase and happening as integers, so a failing row shows which pair it
        // was.
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.phase) << " " << static_cast<int>(c.happening));
        EXPECT_EQ(engine::phaseAfter(c.phase, c.happening), c.after);
    }
}

TEST(TaskPhase, OnlyRunningLetsTheConnectionsGoOn) {
    // running is the only phase for which windsDown is false; even fileChanged makes the
    // connections wind down.
    EXPECT_FALSE(engine::windsDown(TaskPhase::running));
    for (TaskPhase phase : {TaskPhase::fileChanged, TaskPhase::stopping, TaskPhase::ending,
                            TaskPhase::endingStopped, TaskPhase::ended})
        EXPECT_TRUE(engine::windsDown(phase));
}

TEST(TaskLife, AWholeLifeStoppedByTheCaller) {
    TaskLife life;
    // undergo returns the phase before the move, so each line checks the previous step:
    // serverFileChanged from running, stopRequested from fileChanged, endingBegun from stopping.
    EXPECT_EQ(life.undergo(TaskHappening::serverFileChanged), TaskPhase::running);
    EXPECT_EQ(life.undergo(TaskHappening::stopRequested), TaskPhase::fileChanged);
    EXPECT_EQ(life.undergo(TaskHappening::endingBegun), TaskPhase::stopping);
    // endingBegun from stopping led to endingStopped, which stoppedByCaller reports as a stop by
    // the caller.
    EXPECT_TRUE(engine::stoppedByCaller(life.phase()));
    EXPECT_EQ(life.undergo(TaskHappening::endReported), TaskPhase::endingStopped);
    // endReported moved from endingStopped to ended, the phase every ending reaches.
    EXPECT_EQ(life.phase(), TaskPhase::ended);
}

// The caller's stop and the task thread's ending race: whichever comes first, the end
// knows of the stop.
TEST(TaskLife, AStopRacingTheEndingIsKept) {
    // Repeated 200 times so that both orders of the two threads are likely to occur; endingStopped
    // is reached from either order only if neither move overwrites the other.
    for (int round = 0; round < 200; ++round) {
        TaskLife life;
        std::thread caller([&] { life.undergo(TaskHappening::stopRequested); });
        life.undergo(TaskHappening::endingBegun);
        caller.join();
        ASSERT_EQ(life.phase(), TaskPhase::endingStopped);
    }
}

TEST(TaskLife, AMoveTheTableRefusesIsAFault) {
    TaskLife life;
#ifdef NDEBUG
    // Without assertions the refused endReported is ignored: undergo returns running and the phase
    // stays running.
    EXPECT_EQ(life.undergo(TaskHappening::endReported), TaskPhase::running);
    EXPECT_EQ(life.phase(), TaskPhase::running);
#else
    // With assertions on, the refused move aborts, which EXPECT_DEATH catches in a child process.
    EXPECT_DEATH(life.undergo(TaskHappening::endReported), "");
#endif
}

} // namespace
