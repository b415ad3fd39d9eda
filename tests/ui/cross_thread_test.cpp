// Window operations called from threads other than the user-interface thread.

#include "window_fixture.h"

#include <commctrl.h>

#include <atomic>
#include <future>
#include <thread>

namespace ui::testing {
namespace {

using CrossThreadOperations = WindowTest;

// Runs work on a new thread while this thread keeps dispatching messages.
template <class Work> bool runOnWorkerWhilePumping(Work work) {
    // Set by the worker after work returns; atomic because the pumping thread polls it.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    // Dispatching here lets the worker's window calls be handled on this thread; the 10 s bound
    // keeps a hang from stalling the test.
    bool finished = pumpUntil([&] { return done.load(); }, milliseconds(10000));
    // Joined even when the pump timed out, so the lambda's references to this frame never outlive
    // it.
    worker.join();
    return finished;
}

TEST_F(CrossThreadOperations, GiveTheSameResultsAsOnTheWindowThread) {
    openWindow();
    std::string linkRead;
    std::int32_t storedRead = -1;
    ASSERT_TRUE(runOnWorkerWhilePumping([&] {
        window->setText(ControlId::editShareLink, "http://host/a.swf");
        linkRead = window->getText(ControlId::editShareLink);
        window->setProgressPosition(ControlId::progressBar1, 150);
        storedRead = window->getProgressPosition(ControlId::progressBar1);
        window->setPartText(ControlId::statusBar1, 5, "12 KB/s");
        window->setPartText(ControlId::statusBar1, 8, "ignored");
        window->setEnabled(ControlId::buttonStartDownload, false);
        window->setTimerPeriod(ControlId::timer1, 30);
    }));
    EXPECT_EQ(linkRead, "http://host/a.swf");
    EXPECT_EQ(storedRead, 150);
    // The control reports 100 for the 150 written, while getProgressPosition returned 150, so the
    // stored value is not read back from the control.
    EXPECT_EQ(SendMessageA(control("进度条1"), PBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(statusPartText(control("状态条1"), 5), "12 KB/s");
    // Writing part 8 must leave part 7 empty.
    EXPECT_EQ(statusPartText(control("状态条1"), 7), "");
    EXPECT_FALSE(IsWindowEnabled(control("按钮_开始下载")));
    // With the 30 ms period set from the worker, ticks must be recorded while this thread pumps.
    EXPECT_TRUE(pumpUntil([&] { return ticks.size() >= 2; })) << "ticks on the window's thread";
}

TEST_F(CrossThreadOperations, KeepEachCallersOrder) {
    openWindow();
    std::int32_t lastStored = -1;
    std::string lastText;
    ASSERT_TRUE(runOnWorkerWhilePumping([&] {
        // That is 301 alternating writes to two controls, and the final reads must see each one's
        // last value.
        for (int i = 0; i <= 300; ++i) {
            window->setProgressPosition(ControlId::progressBar1, i);
            window->setText(ControlId::editFileName, std::to_string(i));
        }
        lastStored = window->getProgressPosition(ControlId::progressBar1);
        lastText = window->getText(ControlId::editFileName);
    }));
    EXPECT_EQ(lastStored, 300);
    EXPECT_EQ(lastText, "300");
}

// The user-interface thread waits for a worker without dispatching messages, as it does
// while the download engine stops; the worker's calls give up at the bound.
TEST_F(CrossThreadOperations, NeverDeadlockWhileTheWindowThreadWaitsForTheCaller) {
    // The 300 ms argument is the bound at which a worker's call gives up.
    openWindow(milliseconds(300));
    std::string read = "unset";
    auto worker = std::async(std::launch::async, [&] {
        window->setText(ControlId::editFileName, "late");
        window->setPartText(ControlId::statusBar1, 3, "late too");
        read = window->getText(ControlId::editFileName);
    });
    // This thread does not pump here, so every call must give up at its bound for the worker to
    // end well inside 5 s.
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(read, "") << "a read that could not run reads empty";
    // The writes are kept and land in order once the window's thread dispatches again.
    pumpFor(milliseconds(50));
    EXPECT_EQ(controlText(control("编辑框_文件名")), "late");
    EXPECT_EQ(statusPartText(control("状态条1"), 3), "late too");
}

TEST_F(CrossThreadOperations, WaitForAWindowThreadThatIsBusyForASecond) {
    openWindow();
    window->setText(ControlId::editFileName, "name");
    std::promise<std::string> read;
    // The read can be handled only after the one-second sleep ends, and it must wait that long
    // rather than give up.
    std::thread worker([&] { read.set_value(window->getText(ControlId::editFileName)); });
    Sleep(1000); // busy, not dispatching: as in the engine's bounded stop
    auto result = read.get_future();
    EXPECT_TRUE(pumpUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    worker.join();
    EXPECT_EQ(result.get(), "name");
}

TEST_F(CrossThreadOperations, ReturnAtOnceOnceTheWindowIsGone) {
    openWindow();
    // With the main window destroyed first, every call must return at once with an empty or zero
    // result.
    DestroyWindow(mainHandle());
    auto start = Clock::now();
    std::string read = "unset";
    std::int32_t stored = -1;
    std::thread worker([&] {
        window->setText(ControlId::editFileName, "x");
        window->setTimerPeriod(ControlId::timer1, 100);
        read = window->getText(ControlId::editFileName);
        stored = window->getProgressPosition(ControlId::progressBar1);
    });
    worker.join(); // no dispatching here: nothing may wait for this thread
    // One second is the ceiling for all four calls together.
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    EXPECT_EQ(read, "");
    EXPECT_EQ(stored, 0);
}

TEST_F(CrossThreadOperations, ACallerWaitingWhenTheWindowGoesIsReleased) {
    openWindow();
    window->setText(ControlId::editFileName, "name");
    std::promise<std::string> read;
    std::thread worker([&] { read.set_value(window->getText(ControlId::editFileName)); });
    Sleep(100); // the worker now waits for this thread
    // Destroying the window while the worker waits must release its read with an empty result.
    DestroyWindow(mainHandle());
    auto result = read.get_future();
    EXPECT_TRUE(pumpUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        milliseconds(2000)));
    worker.join();
    EXPECT_EQ(result.get(), "");
}

} // namespace
} // namespace ui::testing
