/*
 * Lets a test drive a real main window on its own thread. pumpFor dispatches pending messages in
 * batches until a deadline, and between batches it sleeps in MsgWaitForMultipleObjects, which
 * wakes early on any input. controlText and statusPartText read text straight from the controls.
 * WindowTest::openWindow builds the window with handlers that record creation, timer ticks and
 * button clicks in the fixture's fields. TearDown destroys the window and then drains leftover
 * messages so they cannot reach the next test.
 */
#include "window_fixture.h"

#include <commctrl.h>

namespace ui::testing {

void pumpFor(milliseconds time) {
    auto end = Clock::now() + time;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                continue; // the window's own loop is not running here
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The count is zero or negative once the deadline has passed, so pumpFor(0) dispatches
        // what is queued exactly once and then returns.
        auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

std::string controlText(HWND control) {
    // The +1 leaves room for the terminating zero that GetWindowTextA writes. The resize then
    // keeps only the bytes actually copied, which may be fewer than the length reported.
    std::string text(GetWindowTextLengthA(control) + 1, '\0');
    text.resize(GetWindowTextA(control, text.data(), static_cast<int>(text.size())));
    return text;
}

std::string statusPartText(HWND statusBar, int part) {
    // The length may count characters rather than bytes: room for two bytes each.
    auto length = LOWORD(SendMessageA(statusBar, SB_GETTEXTLENGTHA, part, 0));
    // Cutting at the first zero byte trims the buffer, which may be larger than needed, down to
    // the text the bar really copied.
    std::string text(2 * length + 1, '\0');
    SendMessageA(statusBar, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.find('\0'));
    return text;
}

void WindowTest::SetUp() {
    SetCursorPos(0, 0); // away from the window: no control starts out under the mouse
}

void WindowTest::TearDown() {
    // Destroying the window can post messages; the zero-length pump dispatches them while this
    // test still owns the thread.
    window.reset();
    pumpFor(milliseconds(0));
}

void WindowTest::openWindow(milliseconds crossThreadWait) {
    WindowHandlers handlers;
    handlers.created = [this] { ++createdEvents; };
    handlers.timerTicked = [this] { ticks.push_back(Clock::now()); };
    handlers.chooseFolderClicked = [this] { clicks.push_back(ControlId::buttonChooseFolder); };
    handlers.startDownloadClicked = [this] { clicks.push_back(ControlId::buttonStartDownload); };
    handlers.openFolderClicked = [this] { clicks.push_back(ControlId::buttonOpenFolder); };
    window = std::make_unique<MainWindow>(std::move(handlers), crossThreadWait);
    ASSERT_TRUE(window->load());
    // Messages posted during load() are handled before the test starts checking the window.
    pumpFor(milliseconds(20));
}

HWND WindowTest::control(std::string_view name) const {
    const ControlRow* row = findControl(name);
    // An unknown name gives nullptr instead of asking Windows for a child control with no id.
    return row ? control(row->id) : nullptr;
}

} // namespace ui::testing
