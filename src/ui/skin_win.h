#pragma once
// The XP-look skin's view of single windows (applyXpStyle switches it, main_window.h).

#include <windows.h>

namespace ui {

// True when the skin has taken the control over (it draws it).
[[nodiscard]] bool hasXpStyle(HWND control);

} // namespace ui
