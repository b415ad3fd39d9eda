// Keyboard use of the running program: typing, Tab, Enter, F1 and Esc, sent as real key
// strokes to the program in front.

#include "driver/app_process.h"
#include "driver/user_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui::driver {
namespace {

class ProgramKeys : public ::testing::Test {
protected:
    void SetUp() override {
        app = AppProcess::start("swfdl.exe");
        ASSERT_TRUE(app) << "the window did not show";
        SetForegroundWindow(app->window());
        ASSERT_TRUE(waitUntil([&] { return app->focus() == app->control("编辑框_分享链接"); }))
            << "the focus starts in the share-link box";
    }

    // Clicks a box and waits until it has the focus.
    void focusByClick(std::string_view name) {
        clickOn(app->control(name));
        ASSERT_TRUE(waitUntil([&] { return app->focus() == app->control(name); }));
    }

    // Presses Tab until the control has the focus.
    void focusByTab(std::string_view name) {
        for (int press = 0; press < 8 && app->focus() != app->control(name); ++press) {
            HWND before = app->focus();
            pressKey(VK_TAB);
            waitUntil([&] { return app->focus() != before; });
        }
        ASSERT_EQ(app->focus(), app->control(name));
    }

    // Keys are handled in order: once a marker typed after them shows, they are done.
    void waitForKeysBefore(std::string_view box, const std::string& textBefore) {
        typeText(L"z");
        ASSERT_TRUE(waitUntil([&] { return windowText(app->control(box)) == textBefore + "z"; }))
            << "text now: " << windowText(app->control(box));
    }

    std::unique_ptr<AppProcess> app;
};

TEST_F(ProgramKeys, TypedTextArrivesInTheBoxes) {
    focusByClick("编辑框_分享链接");
    typeText(L"http://v.example.com/播放器.swf");
    EXPECT_TRUE(waitUntil([&] {
        return windowText(app->control("编辑框_分享链接")) == "http://v.example.com/播放器.swf";
    })) << windowText(app->control("编辑框_分享链接"));

    focusByClick("编辑框_文件名");
    typeText(L"第1集 片头");
    EXPECT_TRUE(waitUntil([&] {
        return windowText(app->control("编辑框_文件名")) == "第1集 片头";
    })) << windowText(app->control("编辑框_文件名"));
}

TEST_F(ProgramKeys, SavePathBoxTakesNeitherFocusNorText) {
    HWND savePath = app->control("编辑框_保存路径");
    EXPECT_FALSE(IsWindowEnabled(savePath));
    clickOn(savePath);
    // Wine may handle mouse input after keys sent later, so the clicks are awaited on
    // their own: a box that took the focus would keep it until the next click.
    auto end = std::chrono::steady_clock::now() + milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        ASSERT_NE(app->focus(), savePath);
        Sleep(10);
    }
    focusByClick("编辑框_文件名"); // clicks are handled in order: the first one is done
    typeText(L"abc");
    EXPECT_TRUE(waitUntil([&] { return windowText(app->control("编辑框_文件名")) == "abc"; }));
    EXPECT_EQ(windowText(savePath), "请点右侧按钮选择您要保存的路径");
}

TEST_F(ProgramKeys, TabAndShiftTabVisitTheEnabledBoxesAndButtons) {
    std::vector<HWND> order; // the tab order without the disabled ones
    for (ControlId id : tabOrder()) {
        HWND control = GetDlgItem(app->window(), static_cast<int>(id));
        if (IsWindowEnabled(control))
            order.push_back(control);
    }
    ASSERT_EQ(order.size(), 5u);
    ASSERT_EQ(app->focus(), order[0]);
    for (size_t step = 1; step <= order.size(); ++step) {
        SCOPED_TRACE(step);
        pressKey(VK_TAB);
        HWND expected = order[step % order.size()];
        EXPECT_TRUE(waitUntil([&] { return app->focus() == expected; }));
    }
    for (size_t step = 1; step <= order.size(); ++step) {
        SCOPED_TRACE(step);
        pressKeyWithShift(VK_TAB);
        HWND expected = order[(order.size() - step) % order.size()];
        EXPECT_TRUE(waitUntil([&] { return app->focus() == expected; }));
    }
}

TEST_F(ProgramKeys, EnterInABoxDoesNothing) {
    for (std::string_view box : {"编辑框_分享链接", "编辑框_文件名"}) {
        SCOPED_TRACE(box);
        focusByClick(box);
        typeText(L"ab");
        pressKey(VK_RETURN);
        waitForKeysBefore(box, "ab");
        EXPECT_EQ(app->focus(), app->control(box));
        EXPECT_EQ(app->otherVisibleWindows(), 0);
    }
}

TEST_F(ProgramKeys, EnterOnAFocusedButtonClicksNothing) {
    focusByTab("按钮_开始下载");
    pressKey(VK_RETURN);
    pressKey(VK_TAB); // done once the focus has moved on
    EXPECT_TRUE(waitUntil([&] { return app->focus() == app->control("按钮_打开目录"); }));
    EXPECT_EQ(app->otherVisibleWindows(), 0) << "a click would have opened a message box";
}

TEST_F(ProgramKeys, F1OpensNothing) {
    focusByClick("编辑框_分享链接");
    pressKey(VK_F1);
    waitForKeysBefore("编辑框_分享链接", "");
    EXPECT_EQ(app->otherVisibleWindows(), 0);
    EXPECT_FALSE(app->waitForExit(milliseconds(0)));
}

TEST_F(ProgramKeys, EscEndsTheProgramWithExitCodeZeroFromAnyControl) {
    for (std::string_view name : {"编辑框_分享链接", "编辑框_文件名", "按钮_选择目录"}) {
        SCOPED_TRACE(name);
        if (!app) {
            app = AppProcess::start("swfdl.exe");
            ASSERT_TRUE(app);
            SetForegroundWindow(app->window());
        }
        focusByTab(name);
        pressKey(VK_ESCAPE);
        EXPECT_EQ(app->waitForExit(milliseconds(10000)), 0u);
        app.reset();
    }
}

TEST_F(ProgramKeys, EscPostedToTheShareLinkBoxEndsTheProgram) {
    // A key message that reaches the program's loop directly, as from assistive tools.
    PostMessageA(app->control("编辑框_分享链接"), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_EQ(app->waitForExit(milliseconds(10000)), 0u);
}

} // namespace
} // namespace ui::driver
