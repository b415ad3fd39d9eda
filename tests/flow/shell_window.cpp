/*
 * Finds the shell's file-browser windows by window class and visibility, waits for one with a
 * given caption, and closes one by posting WM_CLOSE, then waiting on that window's process and
 * ending it if it stays.
 */
#include "flow/shell_window.h"

#include "driver/app_process.h"

#include <string>
#include <vector>

namespace flow {
namespace {

constexpr const char* shellFolderClass = "ExplorerWClass";

BOOL CALLBACK collectShellWindows(HWND window, LPARAM context) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpA(className, shellFolderClass) == 0 && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

std::vector<HWND> shellFolderWindows() {
    std::vector<HWND> found;
    EnumWindows(collectShellWindows, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

HWND waitForShellFolderWindow(std::string_view caption, std::chrono::milliseconds time) {
    HWND found = nullptr;
    ui::driver::waitUntil(
        [&] {
        for (HWND window : shellFolderWindows())
            if (ui::driver::windowText(window) == caption)
                found = window;
        return found != nullptr;
        },
        time);
    return found;
}

bool anyShellFolderWindow() {
    return !shellFolderWindows().empty();
}

bool closeShellWindow(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // The handle is opened before the close is posted, so the process can still be waited on once
    // the window is gone.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId);
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (!process)
        return false;
    bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    // True only when the process ended by itself within ten seconds; a forced end still returns
    // false.
    return ended;
}

} // namespace flow
