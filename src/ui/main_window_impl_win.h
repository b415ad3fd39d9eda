#pragma once
// What the main window keeps; shared by the window's files.

#include "ui/main_window.h"
#include "ui/ui_handoff_win.h"

#include <windows.h>

#include <memory>
#include <utility>

namespace ui {

// Reached by the window procedure through the window's user data.
struct MainWindowState {
    MainWindowState(WindowHandlers windowHandlers, std::chrono::milliseconds crossThreadWait)
        : handlers(std::move(windowHandlers)), handoff(crossThreadWait) {}

    WindowHandlers handlers;
    UiHandoff handoff;
    HWND window = nullptr;
    bool loaded = false;
    bool building = false;
    std::int32_t timerPeriod = 0;      // 时钟1; 0 = stopped
    std::int32_t progressPosition = 0; // 进度条1 as stored, 0..32767
    HWND focusWhenDeactivated = nullptr;

    HWND control(ControlId id) const { return GetDlgItem(window, static_cast<int>(id)); }

    // Runs a change on the user-interface thread (see UiHandoff).
    template <class Change> void write(Change change) {
        handoff.run([this, change = std::move(change)] { change(*this); }, true);
    }

    // Runs a query on the user-interface thread; the empty result when it cannot.
    template <class Result, class Query> Result read(Query query) {
        auto result = std::make_shared<Result>();
        if (!handoff.run([this, result, query] { *result = query(*this); }, false))
            return Result{};
        return *result;
    }

    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onButtonClicked(ControlId button);
    void onActivate(WPARAM wParam);
    void onDestroy();
};

struct MainWindow::Impl : MainWindowState {
    using MainWindowState::MainWindowState;
};

} // namespace ui
