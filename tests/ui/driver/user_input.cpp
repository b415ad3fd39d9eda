/*
 * Synthesises keyboard and mouse input through SendInput, so it reaches whichever window is in
 * front just as a user's would. Each public function builds its whole sequence of events first and
 * hands it over in one call.
 */
#include "driver/user_input.h"

#include <vector>

namespace ui::driver {
namespace {

INPUT keyInput(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// Taken by value so a braced list of events can be passed directly. A single SendInput call keeps
// the events together and in order.
void send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace

void pressKey(WORD virtualKey) {
    send({keyInput(virtualKey, false), keyInput(virtualKey, true)});
}

void pressKeyWithShift(WORD virtualKey) {
    // Shift is pressed before the key and released after it, so the key is read as shifted.
    send({keyInput(VK_SHIFT, false), keyInput(virtualKey, false), keyInput(virtualKey, true),
          keyInput(VK_SHIFT, true)});
}

void typeText(std::wstring_view text) {
    std::vector<INPUT> inputs;
    for (wchar_t character : text) {
        for (bool up : {false, true}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            // With KEYEVENTF_UNICODE, the UTF-16 unit goes in the scan code and no virtual key is
            // used. For example, three characters give six events.
            input.ki.wScan = character;
            input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            inputs.push_back(input);
        }
    }
    send(inputs);
}

void clickOn(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    INPUT move{};
    move.type = INPUT_MOUSE;
    // Absolute mouse coordinates run from 0 to 65535 across the screen. A centre x of 512 on a
    // 1024-pixel screen becomes 512 * 65535 / 1023 = 32799.
    move.mi.dx = ((r.left + r.right) / 2) * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    move.mi.dy = ((r.top + r.bottom) / 2) * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    INPUT down{};
    down.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    INPUT up{};
    up.type = INPUT_MOUSE;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    send({move, down, up});
}

} // namespace ui::driver
