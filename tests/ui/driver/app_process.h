#pragma once
// The real program started as a separate process and looked at from outside, the way a
// user or an accessibility tool sees it.

#include "ui/layout.h"

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui::driver {

using std::chrono::milliseconds;

// swfdl.exe of this build, as a Windows path.
std::string programPath();

// A Unix path as the Windows programs under Wine see it (on drive Z:).
std::string windowsPathOf(std::string_view unixPath);

class AppProcess {
public:
    // Starts exePath with exactly this command line (what GetCommandLineA gives the
    // program) and waits until its main window shows. Null when it does not show.
    static std::unique_ptr<AppProcess> start(const std::string& commandLine,
                                             const std::string& exePath = programPath());
    ~AppProcess(); // closes the program if it still runs
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    HWND window() const { return window_; }
    HWND control(std::string_view name) const; // through the layout table
    HANDLE process() const { return info_.hProcess; }
    DWORD windowThread() const;
    HWND focus() const; // the control that has the keyboard focus in the program

    // The program's exit code once it has ended within the time; nothing otherwise.
    std::optional<DWORD> waitForExit(milliseconds time) const;
    // Closes the window as its close box does and waits for the program to end.
    std::optional<DWORD> close();

    // Top-level windows of the program that are visible, besides its main window.
    int otherVisibleWindows() const;

private:
    AppProcess() = default;
    PROCESS_INFORMATION info_{};
    HWND window_ = nullptr;
};

// WM_GETTEXT across processes, bounded in time; the bytes as the control holds them.
std::string windowText(HWND window);

// The control's rectangle in its parent's client area.
RECT placeInParent(HWND control);

// Polls until done() holds or the deadline passes; returns done().
template <class Done> bool waitUntil(Done done, milliseconds deadline = milliseconds(5000)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        Sleep(10);
    }
    return true;
}

} // namespace ui::driver
