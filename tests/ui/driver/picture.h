#pragma once
// Holding the program still for tests/support/screenshots.sh, which photographs the screen
// while a driver test waits.

#include <windows.h>

#include <string_view>

namespace ui::driver {

// Whether a picture is wanted: SWFDL_SHOT_DIR names the folder for the pictures.
bool picturesWanted();

// Writes rect (screen pixels) to SWFDL_SHOT_DIR/<name>.rect and waits until the picture is
// taken (<name>.done). True when it was, and when no picture is wanted.
[[nodiscard]] bool holdForPicture(std::string_view name, RECT rect);

} // namespace ui::driver
