// The system's own taskbar and sleep signals take every call, from any thread, in any
// order, without failing or waiting; what the desktop then shows is the system's affair.

#include "platform/desktop_signals.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::TaskbarState;

TEST(SystemDesktopSignals, EveryCallReturnsFromEveryThread) {
    HWND window = CreateWindowExA(0, "STATIC", "swfdl", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                  100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    std::unique_ptr<platform::DesktopSignals> signals = platform::makeDesktopSignals(window);
    signals->keepAwake(false); // nothing held yet
    signals->keepAwake(true);
    signals->keepAwake(true); // held once, however often asked
    for (TaskbarState state :
         {TaskbarState::normal, TaskbarState::paused, TaskbarState::error, TaskbarState::none}) {
        signals->setTaskbarState(state);
        signals->setTaskbarValue(50, 100);
    }
    // The end of a download comes on an engine thread.
    std::thread([&] {
        signals->setTaskbarValue(100, 100);
        signals->setTaskbarState(TaskbarState::error);
        signals->keepAwake(false);
    }).join();
    signals->keepAwake(true);
    signals.reset(); // lets go of what it still holds
    DestroyWindow(window);
}

} // namespace
