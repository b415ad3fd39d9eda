// The program frame when its window cannot be built: an error box, exit code -1, and no
// exit routine. Window creation is refused with a creation hook, as a full desktop heap or
// a missing class would refuse it.

#include "app/exit_routines.h"
#include "app/program_main.h"
#include "app/shared_state.h"
#include "ui/layout.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

HHOOK refusingHook = nullptr;

LRESULT CALLBACK refuseMainWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        char className[64] = {};
        GetClassNameA(reinterpret_cast<HWND>(wParam), className, sizeof className);
        if (ui::mainWindowClassName == className)
            return 1; // refuse
    }
    return CallNextHookEx(refusingHook, code, wParam, lParam);
}

struct SeenBox {
    std::string caption;
    std::string text;
    bool errorIcon = false;
};

// The system's icons are shared handles, so the box shows exactly the one LoadIcon gives.
bool showsIcon(HWND box, HICON expected) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)) == expected)
            return true;
    }
    return false;
}

// Waits for a message box of this process, reads it and presses OK.
SeenBox answerErrorBox(std::atomic<bool>& stop) {
    SeenBox seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        HWND box = nullptr;
        EnumWindows(
            [](HWND w, LPARAM found) WINAPI -> BOOL {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                char className[16] = {};
                GetClassNameA(w, className, sizeof className);
                if (pid == GetCurrentProcessId() && IsWindowVisible(w) &&
                    lstrcmpA(className, "#32770") == 0) {
                    *reinterpret_cast<HWND*>(found) = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (box) {
            char buffer[256] = {};
            GetWindowTextA(box, buffer, sizeof buffer);
            seen.caption = buffer;
            GetWindowTextA(GetDlgItem(box, 0xFFFF), buffer, sizeof buffer);
            seen.text = buffer;
            seen.errorIcon = showsIcon(box, LoadIconA(nullptr, IDI_ERROR));
            PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            return seen;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return seen;
}

} // namespace

TEST(ProgramMain, WindowThatCannotBeBuiltEndsWithErrorBoxAndMinusOne) {
    refusingHook = SetWindowsHookExA(WH_CBT, refuseMainWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(refusingHook, nullptr);
    std::atomic<bool> stop = false;
    SeenBox seen;
    std::thread watcher([&] { seen = answerErrorBox(stop); });

    int exitCode = programMain();
    stop = true;
    watcher.join();
    UnhookWindowsHookEx(refusingHook);

    EXPECT_EQ(exitCode, -1);
    EXPECT_FALSE(seen.caption.empty());
    EXPECT_FALSE(seen.text.empty());
    EXPECT_TRUE(seen.errorIcon);
    // The exit routine was dropped: running the list now does not reach onProgramExit.
    programExitList().runAll();
    EXPECT_FALSE(sharedState().ending);
}
