#pragma once
// Builds the main window's controls from the layout table.

#include <windows.h>

namespace ui {

// Creates every control of the layout in table order, with the default GUI font and the
// start-up texts, states and status-bar parts. False when one cannot be created.
[[nodiscard]] bool createControls(HWND window);

// Moves the status bar back to the bottom of the client area at its font's height.
void dockStatusBar(HWND window);

} // namespace ui
