#include "app/program_main.h"

#include "app/exit_routines.h"
#include "app/program_window.h"
#include "app/shared_state.h"
#include "app/window_handlers.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>

namespace {

void reportFatalStartupError() {
    MessageBoxA(nullptr, "无法创建程序窗口，程序将退出。", "启动错误",
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Frees a text's bytes, as releasing it does.
void release(std::string& text) {
    std::string().swap(text);
}

// For tests only: SWFDL_TEST_EXIT_LOG names a file to which the exit routine adds a line
// when it has done its work, so that a test of the shipped program sees that it ran, and
// how often. Unset in normal use.
void noteExitForTests() {
    const char* path = std::getenv("SWFDL_TEST_EXIT_LOG");
    if (path && *path)
        std::ofstream(path, std::ios::app | std::ios::binary) << "onProgramExit\n";
}

} // namespace

int programMain() {
    initSharedState();
    addExitRoutine(onProgramExit);
    ui::MainWindow& window = makeMainWindow(mainWindowHandlers());
    if (!window.load()) {
        reportFatalStartupError();
        programExitList().discard();
        return startupFailedExitCode;
    }
    window.runMessageLoop();
    return 0;
}

void onProgramExit() {
    SharedState& state = sharedState();
    state.ending = true;
    release(state.saveTarget);
    if (state.downloader)
        destroyDownload(*state.downloader);
    if (state.desktop)
        state.desktop->cleared();
    std::lock_guard lock(state.textLock);
    release(state.videoAddress);
    state.taskParam.reset();
    release(state.engineFilePath);
    noteExitForTests();
}
