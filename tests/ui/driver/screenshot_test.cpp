// Holds the running program still while tests/ui/screenshot.sh photographs its window.
// Skipped when SWFDL_SHOT_DIR is not set.

#include "driver/app_process.h"
#include "driver/picture.h"
#include "driver/remote_status_bar.h"
#include "driver/user_input.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace ui::driver {
namespace {

// Lets the program finish drawing before its window is photographed.
RECT settledWindow(HWND window) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300);
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

TEST(Screenshot, HoldsTheWindowForItsPicture) {
    if (!picturesWanted())
        GTEST_SKIP() << "SWFDL_SHOT_DIR is not set";
    std::unique_ptr<AppProcess> app = AppProcess::start("swfdl.exe");
    ASSERT_TRUE(app);
    SetForegroundWindow(app->window());
    ASSERT_TRUE(holdForPicture("window", settledWindow(app->window())));

    // The same window in use: typed texts, a part-filled bar, figures in the status bar.
    clickOn(app->control("编辑框_分享链接"));
    typeText(L"http://player.example.com/v/视频.swf");
    clickOn(app->control("编辑框_文件名"));
    typeText(L"第1集");
    waitUntil([&] { return windowText(app->control("编辑框_文件名")) == "第1集"; });
    SendMessageA(app->control("进度条1"), PBM_SETPOS, 40, 0);
    HWND bar = app->control("状态条1");
    setStatusPartText(app->process(), bar, 1, "12.5 MB");
    setStatusPartText(app->process(), bar, 3, "5 MB");
    setStatusPartText(app->process(), bar, 5, "512 KB/s");
    setStatusPartText(app->process(), bar, 7, "40%");
    ASSERT_TRUE(holdForPicture("window-in-use", settledWindow(app->window())));
    EXPECT_EQ(app->close(), 0u);
}

} // namespace
} // namespace ui::driver
