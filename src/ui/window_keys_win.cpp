/*
 * Handles keys at window level for a window, before its messages are dispatched. handleWindowKey
 * takes only WM_KEYDOWN messages aimed at the window or one of its descendants. It turns Esc into
 * a close request, swallows Enter and F1, and turns Tab or Shift+Tab (without Ctrl or Alt) into a
 * focus move. moveFocusAlongTabOrder rebuilds the control list from tabOrder() on each call. It
 * starts from the focused control and walks around the list to the first control that can take
 * focus.
 */
#include "ui/window_keys_win.h"

#include "ui/layout.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {

// IsChild also matches grandchildren, so keys sent to nested controls count as the window's own.
bool belongsTo(HWND window, HWND target) {
    return target == window || IsChild(window, target);
}

bool isPressed(int key) {
    // GetKeyState sets the sign bit while the key is down, so a negative value means pressed.
    return GetKeyState(key) < 0;
}

std::vector<HWND> tabControls(HWND window) {
    std::vector<HWND> controls;
    for (ControlId id : tabOrder())
        controls.push_back(GetDlgItem(window, static_cast<int>(id)));
    return controls;
}

bool canTakeFocus(HWND control) {
    return control && IsWindowEnabled(control) && IsWindowVisible(control);
}

void focusControl(HWND control) {
    char className[16] = {};
    GetClassNameA(control, className, sizeof className);
    if (lstrcmpiA(className, "Edit") == 0)
        SendMessageA(control, EM_SETSEL, 0, -1); // as dialogs do: the whole text selected
    SetFocus(control);
}

} // namespace

void moveFocusAlongTabOrder(HWND window, bool backwards) {
    std::vector<HWND> controls = tabControls(window);
    const int count = static_cast<int>(controls.size());
    auto current = std::ranges::find(controls, GetFocus());
    // With the focus outside the list, the start is one past either end, so the first step lands
    // on the first control (or the last when going backwards). For example, with count 4 going
    // backwards, index 4 and step 1 give 3.
    int index = current == controls.end() ? (backwards ? count : -1)
                                          : static_cast<int>(current - controls.begin());
    for (int step = 1; step <= count; ++step) {
        // The second modulo turns negative sums into range: index 0, backwards, step 1 gives ((-1
        // % 4) + 4) % 4 = 3. An empty list never enters the loop, so nothing is divided by zero.
        int next = ((index + (backwards ? -step : step)) % count + count) % count;
        if (canTakeFocus(controls[next])) {
            focusControl(controls[next]);
            return;
        }
    }
}

bool handleWindowKey(HWND window, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || !belongsTo(window, msg.hwnd))
        return false;
    switch (msg.wParam) {
    case VK_ESCAPE:
        // The same road as the close box; no control keeps Esc for itself.
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    case VK_RETURN:
        return true; // no default button; swallowed so that no box beeps either
    case VK_F1:
        return true; // no help
    case VK_TAB:
        // Ctrl+Tab and Alt+Tab are left to normal dispatch.
        if (isPressed(VK_CONTROL) || isPressed(VK_MENU))
            return false;
        moveFocusAlongTabOrder(window, isPressed(VK_SHIFT));
        return true;
    default:
        return false;
    }
}

} // namespace ui
