// Holds the running program still while tests/ui/screenshot.sh photographs its window:
// it writes the window's screen rectangle to SWFDL_SHOT_DIR/<name>.rect and waits for
// <name>.done. Skipped when SWFDL_SHOT_DIR is not set.

#include "driver/app_process.h"
#include "driver/remote_status_bar.h"
#include "driver/user_input.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace ui::driver {
namespace {

bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Publishes the window's place for the photographer and waits until the picture is taken.
bool holdForPicture(const std::string& folder, const std::string& name, HWND window) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300); // let the program finish drawing
    RECT r{};
    GetWindowRect(window, &r);
    std::string rect = folder + "\\" + name + ".rect";
    {
        std::ofstream out(rect + ".part");
        out << r.left << ' ' << r.top << ' ' << (r.right - r.left) << ' ' << (r.bottom - r.top)
            << '\n';
    }
    MoveFileExA((rect + ".part").c_str(), rect.c_str(), MOVEFILE_REPLACE_EXISTING);
    return waitUntil([&] { return fileExists(folder + "\\" + name + ".done"); },
                     milliseconds(30000));
}

TEST(Screenshot, HoldsTheWindowForItsPicture) {
    const char* shotFolder = std::getenv("SWFDL_SHOT_DIR");
    if (!shotFolder)
        GTEST_SKIP() << "SWFDL_SHOT_DIR is not set";
    std::string folder = windowsPathOf(shotFolder);
    std::unique_ptr<AppProcess> app = AppProcess::start("swfdl.exe");
    ASSERT_TRUE(app);
    SetForegroundWindow(app->window());
    ASSERT_TRUE(holdForPicture(folder, "window", app->window()));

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
    ASSERT_TRUE(holdForPicture(folder, "window-in-use", app->window()));
    EXPECT_EQ(app->close(), 0u);
}

} // namespace
} // namespace ui::driver
