#pragma once
// A real main window on the test's thread, which plays the user-interface thread, with
// message pumping bounded by deadlines.

#include "ui/layout.h"
#include "ui/main_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Dispatches this thread's messages for the given time.
void pumpFor(milliseconds time);

// Dispatches messages until done() holds or the deadline passes; returns done().
template <class Done> bool pumpUntil(Done done, milliseconds deadline = milliseconds(5000)) {
    auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() >= end)
            return done();
        pumpFor(milliseconds(5));
    }
    return true;
}

// The window's text as the control holds it (not through the window operations).
std::string controlText(HWND control);
std::string statusPartText(HWND statusBar, int part);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window; a shorter cross-thread bound keeps the waiting tests quick.
    void openWindow(milliseconds crossThreadWait = defaultCrossThreadWait);

    HWND mainHandle() const { return static_cast<HWND>(window->handle()); }
    HWND control(ControlId id) const { return GetDlgItem(mainHandle(), static_cast<int>(id)); }
    HWND control(std::string_view name) const;

    std::unique_ptr<MainWindow> window;
    std::vector<Clock::time_point> ticks;
    int createdEvents = 0;
    std::vector<ControlId> clicks; // the buttons whose handler ran, in order
};

} // namespace ui::testing
