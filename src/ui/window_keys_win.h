#pragma once
// Window-level keys of the main window, looked at before a message is dispatched.

#include <windows.h>

namespace ui {

// Esc closes the window, Enter and F1 do nothing, Tab and Shift+Tab move the focus along
// the tab order. True when msg was such a key and must not be dispatched.
[[nodiscard]] bool handleWindowKey(HWND window, const MSG& msg);

// Moves the focus to the next (or previous) enabled, visible control of the tab order.
void moveFocusAlongTabOrder(HWND window, bool backwards);

} // namespace ui
