// The window operations. Each one runs on the user-interface thread (see UiHandoff) and
// does nothing once the window is gone.

#include "ui/layout.h"
#include "ui/main_window.h"
#include "ui/main_window_impl_win.h"
#include "ui/window_keys_win.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

namespace ui {
namespace {

constexpr UINT_PTR timerId = static_cast<UINT_PTR>(ControlId::timer1);

std::string readWindowText(HWND control) {
    if (!control)
        return {};
    std::string text(GetWindowTextLengthA(control) + 1, '\0');
    text.resize(GetWindowTextA(control, text.data(), static_cast<int>(text.size())));
    return text;
}

} // namespace

std::string MainWindow::getText(ControlId box) const {
    return impl_->read<std::string>(
        [box](MainWindowState& w) { return readWindowText(w.control(box)); });
}

void MainWindow::setText(ControlId box, std::string_view text) {
    impl_->write([box, text = std::string(text)](MainWindowState& w) {
        if (HWND control = w.control(box))
            SetWindowTextA(control, text.c_str());
    });
}

void MainWindow::setEnabled(ControlId control, bool enabled) {
    impl_->write([control, enabled](MainWindowState& w) {
        HWND target = w.control(control);
        if (!target)
            return;
        // A control that loses its input passes the keyboard focus on first.
        if (!enabled && GetFocus() == target)
            moveFocusAlongTabOrder(w.window, false);
        EnableWindow(target, enabled);
        if (GetFocus() == target && !enabled)
            SetFocus(w.window);
    });
}

void MainWindow::setFocus(ControlId control) {
    impl_->write([control](MainWindowState& w) {
        if (HWND target = w.control(control))
            SetFocus(target);
    });
}

void MainWindow::setTimerPeriod(ControlId timer, std::int32_t milliseconds) {
    if (timer != ControlId::timer1)
        return;
    impl_->write([period = std::max(milliseconds, 0)](MainWindowState& w) {
        if (period == w.timerPeriod)
            return; // a running count keeps its rhythm
        w.timerPeriod = period;
        if (period == 0)
            KillTimer(w.window, timerId);
        else
            SetTimer(w.window, timerId, static_cast<UINT>(period), nullptr);
    });
}

std::int32_t MainWindow::getProgressPosition(ControlId bar) const {
    if (bar != ControlId::progressBar1)
        return 0;
    return impl_->read<std::int32_t>([](MainWindowState& w) { return w.progressPosition; });
}

void MainWindow::setProgressPosition(ControlId bar, std::int32_t position) {
    if (bar != ControlId::progressBar1)
        return;
    impl_->write([stored = std::clamp(position, 0, progressStoredMax)](MainWindowState& w) {
        // The bar keeps only what lies in its range, so the stored value is ours.
        w.progressPosition = stored;
        SendMessageA(w.control(ControlId::progressBar1), PBM_SETPOS,
                     std::min(stored, progressRangeMax), 0);
    });
}

void MainWindow::setPartText(ControlId statusBar, std::int32_t part, std::string_view text) {
    if (statusBar != ControlId::statusBar1 || part < 0 || part >= statusPartCount)
        return;
    impl_->write([part, text = std::string(text)](MainWindowState& w) {
        // Type 0: the normal sunken frame.
        SendMessageA(w.control(ControlId::statusBar1), SB_SETTEXTA, part,
                     reinterpret_cast<LPARAM>(text.c_str()));
    });
}

} // namespace ui
