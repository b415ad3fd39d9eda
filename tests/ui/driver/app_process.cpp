/*
 * Starts the program under test as a separate process and finds its main window from outside by
 * enumerating the top-level windows of that process id. start launches the program, waits for
 * input idle, then polls until a visible window of the main class appears. That handle then serves
 * control lookups through the layout table, focus queries on its thread, and closing. The
 * destructor sends a close request to a program that still runs and terminates it only if it has
 * not ended within ten seconds.
 */
#include "driver/app_process.h"

#include <algorithm>
#include <vector>

namespace ui::driver {
namespace {

// Bound for each SendMessageTimeoutA, so a hung target costs at most 5 s per message.
constexpr UINT sendTimeoutMs = 5000;

// Filter and result for one EnumWindows pass, handed through its LPARAM.
struct WindowSearch {
    DWORD processId;
    bool mainWindowOnly;
    HWND mainWindow;
    std::vector<HWND> found;
};

bool isMainWindowClass(HWND window) {
    char className[64] = {};
    // The buffer starts zeroed, so a failed GetClassNameA compares as an empty name.
    GetClassNameA(window, className, sizeof className);
    return mainWindowClassName == className;
}

BOOL CALLBACK collectVisibleWindows(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Skips windows of other processes, hidden windows and the excluded window; returning TRUE
    // keeps the enumeration going.
    if (processId != search->processId || !IsWindowVisible(window) || window == search->mainWindow)
        return TRUE;
    if (search->mainWindowOnly && !isMainWindowClass(window))
        return TRUE;
    search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> visibleWindows(DWORD processId, bool mainWindowOnly, HWND except) {
    WindowSearch search{processId, mainWindowOnly, except, {}};
    EnumWindows(collectVisibleWindows, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

std::string windowsPathOf(std::string_view unixPath) {
    // For example, /tmp/a/b.swf becomes Z:\tmp\a\b.swf.
    std::string path = "Z:" + std::string(unixPath);
    std::ranges::replace(path, '/', '\\');
    return path;
}

std::string programPath() {
    return windowsPathOf(SWFDL_EXE_UNIX_PATH);
}

std::unique_ptr<AppProcess> AppProcess::start(const std::string& commandLine,
                                              const std::string& exePath) {
    std::unique_ptr<AppProcess> app(new AppProcess);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string line = commandLine; // CreateProcessA may write into it
    if (!CreateProcessA(exePath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &app->info_))
        return nullptr;
    // Waits up to 5 s for the program to become idle for input; the visible-window poll below
    // decides success either way.
    WaitForInputIdle(app->info_.hProcess, 5000);
    // The window shows only after all its controls exist, so visible means complete.
    waitUntil(
        [&] {
        std::vector<HWND> found = visibleWindows(app->info_.dwProcessId, true, nullptr);
        // The first main-class window found is taken.
        app->window_ = found.empty() ? nullptr : found.front();
        return app->window_ != nullptr;
        },
        milliseconds(10000));
    if (!app->window_)
        return nullptr; // the destructor ends the process
    return app;
}

AppProcess::~AppProcess() {
    if (!info_.hProcess)
        return;
    // A program that has already ended is not closed; otherwise the close request gets 10 s before
    // TerminateProcess with code 99.
    if (!waitForExit(milliseconds(0)) && !close()) {
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

HWND AppProcess::control(std::string_view name) const {
    const ControlRow* row = findControl(name);
    // Null when the name is not in the layout table.
    return row ? GetDlgItem(window_, static_cast<int>(row->id)) : nullptr;
}

DWORD AppProcess::windowThread() const {
    return GetWindowThreadProcessId(window_, nullptr);
}

HWND AppProcess::focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Asks the GUI thread that owns the main window, since focus is kept per thread; null if the
    // query fails.
    return GetGUIThreadInfo(windowThread(), &info) ? info.hwndFocus : nullptr;
}

std::optional<DWORD> AppProcess::waitForExit(milliseconds time) const {
    // Any result but WAIT_OBJECT_0, timeout or failure alike, gives nullopt.
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(time.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

std::optional<DWORD> AppProcess::close() {
    // No message is posted once the window is gone, but the wait still runs for up to 10 s.
    if (IsWindow(window_))
        PostMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    return waitForExit(milliseconds(10000));
}

int AppProcess::otherVisibleWindows() const {
    // Counts every visible top-level window of the process except window_, whatever its class.
    return static_cast<int>(visibleWindows(info_.dwProcessId, false, window_).size());
}

std::string windowText(HWND window) {
    DWORD_PTR length = 0;
    // A timeout or failure returns a marker rather than an empty string, so a hung control can be
    // told apart from an empty one.
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, sendTimeoutMs, &length))
        return "<no answer>";
    std::string text(length * 2 + 1, '\0'); // the length may count characters, not bytes
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, sendTimeoutMs, &copied);
    // Cuts at the first NUL, dropping the spare room left by the doubled size.
    text.resize(text.find('\0'));
    return text;
}

RECT placeInParent(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // Maps both corners of the RECT, read as two POINTs, from screen coordinates to the parent's
    // client coordinates.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace ui::driver
