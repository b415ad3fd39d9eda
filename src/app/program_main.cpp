#include "app/program_main.h"

#include "app/exit_routines.h"
#include "app/shared_state.h"
#include "ui/main_window.h"

#include <windows.h>

namespace {

void reportFatalStartupError() {
    MessageBoxA(nullptr, "无法创建程序窗口，程序将退出。", "启动错误",
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Frees a text's bytes, as releasing it does.
void release(std::string& text) { std::string().swap(text); }

} // namespace

int programMain() {
    initSharedState();
    addExitRoutine(onProgramExit);
    if (!mainWindow().load()) {
        reportFatalStartupError();
        programExitList().discard();
        return startupFailedExitCode;
    }
    mainWindow().runMessageLoop();
    return 0;
}

void onProgramExit() {
    SharedState& state = sharedState();
    state.ending = true;
    release(state.saveTarget);
    if (state.downloader)
        destroyDownload(*state.downloader);
    std::lock_guard lock(state.textLock);
    release(state.videoAddress);
    state.taskParam.reset();
    release(state.engineFilePath);
}
