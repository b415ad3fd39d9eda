#pragma once
// The program's message boxes as a user sees them: caption, text, buttons and icon, read
// from outside the program, and answered by pressing one of their buttons.

#include "driver/app_process.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace flow {

using ui::driver::milliseconds;

// The picture a box shows beside its text, told apart by its pixels.
enum class BoxIcon { none, information, question, warning, error, unknown };
const char* iconName(BoxIcon icon);

struct MessageBoxView {
    HWND box = nullptr;
    std::string caption;
    std::string text;
    bool ok = false, yes = false, no = false, cancel = false;
    BoxIcon icon = BoxIcon::unknown;
    bool owned = false; // has an owner window
};

// The message boxes of the process that are on the screen now (the folder browser, which
// is a dialog too, is not one of them).
std::vector<HWND> visibleMessageBoxes(DWORD processId);

// Waits for a box whose text satisfies wanted (any box when empty) and reads it once its
// text and icon are drawn. Nothing when none shows within the time.
std::optional<MessageBoxView>
waitForMessageBox(const ui::driver::AppProcess& app,
                  const std::function<bool(const std::string& text)>& wanted = {},
                  milliseconds time = milliseconds(15000));

// Presses the button (IDOK, IDYES, IDNO) as a click would, after checking that it can be
// pressed, and waits until the box has gone. False when it could not be pressed or stayed.
[[nodiscard]] bool answer(HWND box, int button);

} // namespace flow
