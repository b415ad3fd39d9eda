// The skin's edit boxes, combo boxes and spin buttons, and which windows it takes over.

#include "ui/skin_draw_win.h"
#include "ui/skin_gdi_win.h"

#include <commctrl.h>

namespace ui {
namespace {

// Gives nothing for buttons the skin leaves to the system. BS_BITMAP and BS_ICON are flags outside
// BS_TYPEMASK and can come with any button type, so they are tested before the switch.
std::optional<SkinKind> buttonKindOf(DWORD style) {
    if (style & (BS_BITMAP | BS_ICON))
        return std::nullopt; // pictures keep their own drawing
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        return SkinKind::pushButton;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        // A push-like check box or radio button looks like a push button, so it gets push-button
        // drawing.
        return (style & BS_PUSHLIKE) ? SkinKind::pushButton : SkinKind::checkBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return (style & BS_PUSHLIKE) ? SkinKind::pushButton : SkinKind::radioButton;
    case BS_GROUPBOX:
        return SkinKind::groupBox;
    default:
        return std::nullopt; // owner-drawn, user, split and command-link buttons
    }
}

// The focused colour wins over the hot one. Both need the control enabled: a disabled control
// always gets the plain frame.
Rgb editFrameColour(HWND control, bool focused, bool hot, const SkinPalette& p) {
    if (IsWindowEnabled(control) && focused)
        return p.editFrameFocused;
    if (IsWindowEnabled(control) && hot)
        return p.editFrameHot;
    return p.editFrame;
}

// In a combo box the focus usually sits in its child edit, so comparing with the combo alone would
// miss it.
bool hasFocusWithin(HWND control) {
    HWND focus = GetFocus();
    return focus == control || IsChild(control, focus);
}

struct GlyphState {
    bool enabled;
    bool hot;
    bool pressed;
};

// The face is inset by one pixel so the fill stays inside the frame drawn afterwards around the
// whole area. Disabled wins over pressed, and pressed over hot.
void drawGlyphButton(HDC dc, const RECT& area, ArrowDirection arrow, GlyphState s,
                     const SkinPalette& p) {
    RECT face = area;
    InflateRect(&face, -1, -1);
    if (!s.enabled)
        fillSolid(dc, face, p.disabledFace);
    else if (s.pressed)
        fillVertical(dc, face, p.glyphPressedTop, p.glyphPressedBottom);
    else if (s.hot)
        fillVertical(dc, face, p.glyphHotTop, p.glyphHotBottom);
    else
        fillVertical(dc, face, p.glyphTop, p.glyphBottom);
    drawRoundedFrame(dc, area, s.enabled ? p.glyphBorder : p.disabledBorder);
    drawArrow(dc, area, arrow, s.enabled ? p.glyphArrow : p.disabledText);
}

POINT cursorIn(HWND control) {
    POINT cursor{};
    GetCursorPos(&cursor);
    // Client coordinates, so the point can be compared with the spin halves that paintSpin
    // computes from the client rectangle.
    ScreenToClient(control, &cursor);
    return cursor;
}

} // namespace

std::optional<SkinKind> skinKindOf(HWND window, DWORD style) {
    wchar_t className[32] = {};
    // Class names longer than 31 characters are cut off here and so match none of the names below.
    // The comparisons ignore case.
    GetClassNameW(window, className, 32);
    if (lstrcmpiW(className, L"Button") == 0)
        return buttonKindOf(style);
    if (lstrcmpiW(className, L"Edit") == 0)
        return SkinKind::editBox;
    if (lstrcmpiW(className, L"ComboBox") == 0)
        return SkinKind::comboBox;
    if (lstrcmpiW(className, UPDOWN_CLASSW) == 0)
        return SkinKind::spinButton;
    return std::nullopt;
}

void paintEditFrame(HWND edit, const SkinnedControl& skinned, const SkinPalette& palette) {
    bool twoPixels = (GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
    bool onePixel = (GetWindowLongW(edit, GWL_STYLE) & WS_BORDER) != 0;
    if (!twoPixels && !onePixel)
        return; // borderless, as inside a combo box: nothing of ours to draw
    RECT window;
    GetWindowRect(edit, &window);
    // The window DC's origin is the window's top-left corner, so the frame runs from (0,0) to the
    // window's size. A window over x 100..260 and y 50..72 gives a frame of 0,0,160,22.
    RECT frame{0, 0, window.right - window.left, window.bottom - window.top};
    HDC dc = GetWindowDC(edit);
    if (!dc)
        return;
    drawFrame(dc, frame, editFrameColour(edit, GetFocus() == edit, skinned.hot, palette));
    if (twoPixels) {
        // The inner line takes the box's own background: the frame reads as one line.
        bool writable = IsWindowEnabled(edit) && !(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
        InflateRect(&frame, -1, -1);
        FrameRect(dc, &frame,
                  parentBrush(edit, dc, writable ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC));
    }
    ReleaseDC(edit, dc);
}

void paintComboParts(HWND combo, HDC dc, const SkinnedControl& skinned,
                     const SkinPalette& palette) {
    // The low two style bits hold the combo type. A simple combo has no drop-down button, so
    // nothing is drawn for it.
    if ((GetWindowLongW(combo, GWL_STYLE) & 3) == CBS_SIMPLE)
        return;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(combo, &info))
        return;
    RECT client;
    GetClientRect(combo, &client);
    bool enabled = IsWindowEnabled(combo) != FALSE;
    drawFrame(dc, client, editFrameColour(combo, hasFocusWithin(combo), skinned.hot, palette));
    RECT inner = client;
    InflateRect(&inner, -1, -1);
    FrameRect(dc, &inner, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    // An empty rcButton means there is no drop-down button to draw.
    if (IsRectEmpty(&info.rcButton))
        return;
    // The pressed look follows the system's state flag in COMBOBOXINFO.
    GlyphState state{enabled, skinned.hot, (info.stateButton & STATE_SYSTEM_PRESSED) != 0};
    drawGlyphButton(dc, info.rcButton, ArrowDirection::down, state, palette);
}

void paintSpin(HWND spin, HDC dc, const SkinnedControl& skinned, const SkinPalette& palette) {
    RECT client;
    GetClientRect(spin, &client);
    // The background and both halves reach the screen in one copy when buffer is destroyed at the
    // end of this function.
    BufferedDc buffer(dc, client);
    FillRect(buffer.dc(), &client, parentBrush(spin, buffer.dc(), WM_CTLCOLORSTATIC));
    bool horizontal = (GetWindowLongW(spin, GWL_STYLE) & UDS_HORZ) != 0;
    RECT first = client;
    RECT second = client;
    // The halves meet at the midpoint: a client 16 pixels high gives first rows 0..8 and second
    // rows 8..16.
    if (horizontal)
        first.right = second.left = (client.left + client.right) / 2;
    else
        first.bottom = second.top = (client.top + client.bottom) / 2;
    POINT cursor = cursorIn(spin);
    // Pressed needs both the mouse capture and the left button held down; GetKeyState is negative
    // while a key is down.
    bool holding = GetCapture() == spin && GetKeyState(VK_LBUTTON) < 0;
    bool enabled = IsWindowEnabled(spin) != FALSE;
    // A half looks hot only while the control is hot and the cursor is over that half. It looks
    // pressed only while the button is held over it, so dragging off a half drops its pressed
    // look.
    auto stateOf = [&](const RECT& half) {
        bool over = PtInRect(&half, cursor) != FALSE;
        return GlyphState{enabled, skinned.hot && over, holding && over};
    };
    drawGlyphButton(buffer.dc(), first, horizontal ? ArrowDirection::left : ArrowDirection::up,
                    stateOf(first), palette);
    drawGlyphButton(buffer.dc(), second, horizontal ? ArrowDirection::right : ArrowDirection::down,
                    stateOf(second), palette);
}

} // namespace ui
