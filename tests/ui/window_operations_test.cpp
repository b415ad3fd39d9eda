// The window operations' rules as the window shows them, on the user-interface thread.

#include "window_fixture.h"

#include "window_design.h"

#include <commctrl.h>

#include <climits>

namespace ui::testing {
namespace {

using WindowOperations = WindowTest;

// Stored is the set value clamped to 0..32767, and drawn is the bar's own position clamped to its
// 0..100 range. For example, 40000 is stored as 32767 and drawn at 100, while -5 becomes 0 in
// both. The last rows return to in-range values, showing that clamping leaves nothing behind.
TEST_F(WindowOperations, ProgressIsStoredClampedAndDrawnClampedToTheRange) {
    openWindow();
    HWND bar = control("进度条1");
    struct Case {
        std::int32_t set;
        std::int32_t stored;
        int drawn;
    };
    const Case cases[] = {
        {42,        42,    42 },
        {150,       150,   100},
        {-5,        0,     0  },
        {32767,     32767, 100},
        {32768,     32767, 100},
        {40000,     32767, 100},
        {INT32_MAX, 32767, 100},
        {INT32_MIN, 0,     0  },
        {100,       100,   100},
        {0,         0,     0  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        window->setProgressPosition(ControlId::progressBar1, c.set);
        EXPECT_EQ(window->getProgressPosition(ControlId::progressBar1), c.stored);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), c.drawn);
    }
}

TEST_F(WindowOperations, ProgressOperationsLeaveOtherControlsAlone) {
    openWindow();
    window->setProgressPosition(ControlId::progressBar1, 7);
    // Setting a progress position on an edit is ignored, and reading one from a non-bar control
    // gives 0.
    window->setProgressPosition(ControlId::editFileName, 90);
    EXPECT_EQ(window->getProgressPosition(ControlId::progressBar1), 7);
    EXPECT_EQ(window->getProgressPosition(ControlId::editFileName), 0);
    EXPECT_EQ(SendMessageA(control("进度条1"), PBM_GETPOS, 0, 0), 7);
}

TEST_F(WindowOperations, PartTextOutsideZeroToSevenChangesNothing) {
    openWindow();
    HWND bar = control("状态条1");
    // Part numbers outside 0..7 are ignored, so all eight parts still hold their design texts
    // afterwards.
    for (std::int32_t part : {-1, 8, INT32_MIN, INT32_MAX})
        window->setPartText(ControlId::statusBar1, part, "x");
    for (int part = 0; part < static_cast<int>(design::statusParts.size()); ++part)
        EXPECT_EQ(statusPartText(bar, part), design::statusParts[part].text) << "part " << part;

    window->setPartText(ControlId::statusBar1, 7, "42%");
    window->setPartText(ControlId::statusBar1, 1, "1.5 MB");
    EXPECT_EQ(statusPartText(bar, 7), "42%");
    EXPECT_EQ(statusPartText(bar, 1), "1.5 MB");
    EXPECT_EQ(statusPartText(bar, 6), "进度");
    // The high word of SB_GETTEXTLENGTH carries the part's drawing type, and 0 is the plain sunken
    // style.
    EXPECT_EQ(HIWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 7, 0)), 0) << "normal sunken frame";
}

TEST_F(WindowOperations, TextsRoundTripByteForByteWithoutLengthLimit) {
    openWindow();
    // The texts are empty, ASCII, multi-byte Chinese, and 40000 bytes, which is longer than an
    // edit control's default limit of 32767 characters.
    const std::string texts[] = {"", "http://example.com/player.swf?vid=1", "我的视频 第1集",
                                 std::string(40000, 'a')};
    for (ControlId box : {ControlId::editShareLink, ControlId::editFileName,
                          ControlId::editSavePath, ControlId::editDownloadLink}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(controlRow(box).name);
            window->setText(box, text);
            EXPECT_EQ(window->getText(box), text);
            // Each text is checked both through the window operation and directly from the
            // control.
            EXPECT_EQ(controlText(control(box)), text);
        }
        // A limit above 2^30 shows the edit's limit was raised when the window was built.
        EXPECT_GT(SendMessageA(control(box), EM_GETLIMITTEXT, 0, 0), 1 << 30) << "no limit";
    }
    // getText on the timer, which has no window, gives an empty string.
    EXPECT_EQ(window->getText(ControlId::timer1), "");
}

TEST_F(WindowOperations, EnablingAndFocus) {
    openWindow();
    HWND start = control("按钮_开始下载");
    window->setEnabled(ControlId::buttonStartDownload, false);
    EXPECT_FALSE(IsWindowEnabled(start));
    window->setEnabled(ControlId::buttonStartDownload, true);
    EXPECT_TRUE(IsWindowEnabled(start));

    window->setFocus(ControlId::editFileName);
    EXPECT_EQ(GetFocus(), control("编辑框_文件名"));
    // A button that is disabled while it has the focus hands it on along the tab order.
    window->setFocus(ControlId::buttonStartDownload);
    ASSERT_EQ(GetFocus(), start);
    window->setEnabled(ControlId::buttonStartDownload, false);
    EXPECT_EQ(GetFocus(), control("按钮_打开目录"));
}

TEST_F(WindowOperations, DoNothingBeforeTheWindowIsBuilt) {
    // Before load() there is no window at all: setters do nothing, getters return empty values,
    // and the loop has nothing to wait for.
    MainWindow unbuilt(WindowHandlers{});
    unbuilt.setText(ControlId::editFileName, "x");
    unbuilt.setProgressPosition(ControlId::progressBar1, 5);
    unbuilt.setTimerPeriod(ControlId::timer1, 100);
    unbuilt.setPartText(ControlId::statusBar1, 1, "x");
    EXPECT_EQ(unbuilt.getText(ControlId::editFileName), "");
    EXPECT_EQ(unbuilt.getProgressPosition(ControlId::progressBar1), 0);
    EXPECT_EQ(unbuilt.handle(), nullptr);
    unbuilt.runMessageLoop(); // returns at once: there is no window
}

TEST_F(WindowOperations, DoNothingOnceTheWindowIsGone) {
    openWindow();
    window->setText(ControlId::editFileName, "kept");
    window->setProgressPosition(ControlId::progressBar1, 50);
    window->setTimerPeriod(ControlId::timer1, 20);
    // The window is destroyed behind the object's back. Afterwards handle() reports nullptr, and
    // getText returns "" rather than the remembered "kept".
    DestroyWindow(mainHandle());
    EXPECT_EQ(window->handle(), nullptr);
    EXPECT_EQ(window->getText(ControlId::editFileName), "");
    EXPECT_EQ(window->getProgressPosition(ControlId::progressBar1), 0);
    window->setText(ControlId::editFileName, "x");
    window->setEnabled(ControlId::buttonStartDownload, false);
    window->setFocus(ControlId::editShareLink);
    window->setPartText(ControlId::statusBar1, 3, "x");
    window->setTimerPeriod(ControlId::timer1, 30);
    ticks.clear();
    // 150 ms spans several 20 or 30 ms periods, so any timer still running would have ticked.
    pumpFor(milliseconds(150));
    EXPECT_TRUE(ticks.empty()) << "the timer went with the window";
}

TEST_F(WindowOperations, MessageLoopEndsWhenTheWindowCloses) {
    openWindow();
    // The posted WM_CLOSE waits in the queue until runMessageLoop dispatches it, and the loop ends
    // once the window is destroyed.
    PostMessageA(mainHandle(), WM_CLOSE, 0, 0);
    window->runMessageLoop();
    EXPECT_EQ(window->handle(), nullptr);
}

//--- 时钟1

using TimerRules = WindowTest;

// The result is truncated to whole milliseconds.
std::chrono::milliseconds since(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
}

TEST_F(TimerRules, FirstTickComesOnePeriodLater) {
    openWindow();
    auto start = Clock::now();
    window->setTimerPeriod(ControlId::timer1, 300);
    ASSERT_TRUE(pumpUntil([&] { return ticks.size() >= 2; }));
    // The first tick must come one period after the call, not immediately; the upper bound allows
    // for timer granularity and scheduling delay.
    EXPECT_GE(since(start, ticks[0]), milliseconds(280));
    EXPECT_LT(since(start, ticks[0]), milliseconds(600));
    EXPECT_GE(since(ticks[0], ticks[1]), milliseconds(200));
}

TEST_F(TimerRules, SamePeriodAgainKeepsTheRhythm) {
    openWindow();
    auto start = Clock::now();
    window->setTimerPeriod(ControlId::timer1, 600);
    pumpFor(milliseconds(400));
    window->setTimerPeriod(ControlId::timer1, 600); // a restart would tick at 1000 ms
    ASSERT_TRUE(pumpUntil([&] { return !ticks.empty(); }));
    // The first tick must come at about 600 ms after the first call, not 400 + 600.
    EXPECT_GE(since(start, ticks[0]), milliseconds(580));
    EXPECT_LT(since(start, ticks[0]), milliseconds(900));
}

TEST_F(TimerRules, AnotherPeriodStartsTheCountAnew) {
    openWindow();
    window->setTimerPeriod(ControlId::timer1, 300);
    pumpFor(milliseconds(200));
    auto restart = Clock::now();
    window->setTimerPeriod(ControlId::timer1, 250);
    ASSERT_TRUE(pumpUntil([&] { return !ticks.empty(); }));
    // Counting restarts from the second call: the first tick comes 250 ms after it, not 300 ms
    // after the first call.
    EXPECT_GE(since(restart, ticks[0]), milliseconds(230));
}

TEST_F(TimerRules, ZeroOrNegativeStopsAndALaterPeriodStartsAgain) {
    openWindow();
    for (std::int32_t stop : {0, -5, INT32_MIN}) {
        SCOPED_TRACE(stop);
        window->setTimerPeriod(ControlId::timer1, 40);
        // Two ticks prove the timer is running before it is stopped.
        ASSERT_TRUE(pumpUntil([&] { return ticks.size() >= 2; }));
        window->setTimerPeriod(ControlId::timer1, stop);
        ticks.clear();
        pumpFor(milliseconds(200));
        EXPECT_TRUE(ticks.empty());
        window->setTimerPeriod(ControlId::timer1, 0); // already stopped: nothing changes
        auto restart = Clock::now();
        window->setTimerPeriod(ControlId::timer1, 200);
        ASSERT_TRUE(pumpUntil([&] { return !ticks.empty(); }));
        EXPECT_GE(since(restart, ticks[0]), milliseconds(180));
        // Stopping the timer here ensures each pass starts from a stopped timer.
        window->setTimerPeriod(ControlId::timer1, 0);
        ticks.clear();
    }
}

TEST_F(TimerRules, OnlyTimer1HasAPeriod) {
    openWindow();
    // Giving a period to a control that is not a timer starts nothing.
    window->setTimerPeriod(ControlId::progressBar1, 20);
    pumpFor(milliseconds(120));
    EXPECT_TRUE(ticks.empty());
}

} // namespace
} // namespace ui::testing
