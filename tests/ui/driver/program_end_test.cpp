// The end of the running program: closed by the user, it ends with exit code 0 after its
// exit routine has run, once.

#include "driver/app_process.h"
#include "driver/exit_log.h"

#include <gtest/gtest.h>

namespace ui::driver {
namespace {

struct WayToClose {
    const char* name;
    void (*close)(const AppProcess& app);
};

const WayToClose waysToClose[] =
    {
        {"close box",
         [](const AppProcess& app) { PostMessageA(app.window(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Esc",
         [](const AppProcess& app) {
    PostMessageA(app.control("编辑框_分享链接"), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         }                                                                                    },
};

TEST(ProgramEnd, ExitRoutineRunsOnceAfterTheWindowIsClosed) {
    ExitLog exitLog;
    for (const WayToClose& way : waysToClose) {
        SCOPED_TRACE(way.name);
        exitLog.clear();
        std::unique_ptr<AppProcess> app = AppProcess::start("swfdl.exe");
        ASSERT_TRUE(app);
        EXPECT_EQ(exitLog.text(), "") << "not while the window is there";
        way.close(*app);
        EXPECT_EQ(app->waitForExit(milliseconds(10000)), 0u);
        EXPECT_EQ(exitLog.text(), "onProgramExit\n");
    }
}

} // namespace
} // namespace ui::driver
