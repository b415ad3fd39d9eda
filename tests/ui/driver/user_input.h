#pragma once
// Keyboard and mouse input as a user gives it, to whichever window is in front.

#include <windows.h>

#include <string_view>

namespace ui::driver {

void pressKey(WORD virtualKey);
void pressKeyWithShift(WORD virtualKey);
// Types the text (UTF-16) character by character.
void typeText(std::wstring_view text);
// A left click in the middle of the window.
void clickOn(HWND window);

} // namespace ui::driver
