// The skin's push buttons, check boxes, radio buttons and group boxes.

#include "ui/skin_draw_win.h"
#include "ui/skin_gdi_win.h"

namespace ui {
namespace {

constexpr int checkBoxSize = 13;

// A snapshot of one button's look, read once per paint so every drawing step sees the same state.
struct ButtonState {
    bool enabled;
    bool pressed;
    bool checked;
    bool indeterminate;
    bool focused;
    bool showFocus; // keyboard cues are on
    bool hot;
};

ButtonState buttonState(HWND button, const SkinnedControl& skinned) {
    // BM_GETSTATE supplies the pushed, checked and indeterminate bits; WM_QUERYUISTATE tells
    // whether focus cues are hidden.
    auto state = static_cast<UINT>(SendMessageW(button, BM_GETSTATE, 0, 0));
    auto uiState = static_cast<UINT>(SendMessageW(button, WM_QUERYUISTATE, 0, 0));
    return {IsWindowEnabled(button) != FALSE,
            (state & BST_PUSHED) != 0,
            (state & BST_CHECKED) != 0,
            (state & BST_INDETERMINATE) != 0,
            GetFocus() == button,
            (uiState & UISF_HIDEFOCUS) == 0,
            skinned.hot};
}

UINT horizontalFormat(DWORD style, UINT fallback) {
    // BS_CENTER is BS_LEFT combined with BS_RIGHT, so masking with it gives left, right, both or
    // neither; neither means no alignment was set, and the caller's fallback applies.
    switch (style & BS_CENTER) {
    case BS_LEFT:
        return DT_LEFT;
    case BS_RIGHT:
        return DT_RIGHT;
    case BS_CENTER:
        return DT_CENTER;
    default:
        return fallback;
    }
}

UINT lineFormat(DWORD style) {
    // Multi-line text wraps and starts at the top; single-line text is centred vertically.
    return (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
}

// Two one-pixel frames just inside the border: the outer colour one pixel in, the inner colour two
// pixels in.
void drawGlowRing(HDC dc, RECT area, Rgb outer, Rgb inner) {
    InflateRect(&area, -1, -1);
    drawFrame(dc, area, outer);
    InflateRect(&area, -1, -1);
    drawFrame(dc, area, inner);
}

void paintPushButton(HWND button, HDC dc, const ButtonState& s, const SkinPalette& p) {
    RECT client;
    GetClientRect(button, &client);
    FillRect(dc, &client, parentBrush(button, dc, WM_CTLCOLORBTN)); // behind the corners
    DWORD style = GetWindowLongW(button, GWL_STYLE);
    // A checked push-like check box or radio button is drawn pressed, like a held button.
    bool down = s.pressed || ((style & BS_PUSHLIKE) && s.checked);
    RECT face = client;
    InflateRect(&face, -1, -1);
    if (!s.enabled)
        fillSolid(dc, face, p.disabledFace);
    else if (down)
        fillVertical(dc, face, p.pressedTop, p.pressedBottom);
    else
        fillVertical(dc, face, p.faceTop, p.faceBottom);
    drawRoundedFrame(dc, client, s.enabled ? p.buttonBorder : p.disabledBorder);
    bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // Hover wins over focus: a hot button shows the hot ring even when focused or default, and a
    // pressed or disabled one shows no ring.
    if (s.enabled && !down && s.hot)
        drawGlowRing(dc, client, p.hotOuter, p.hotInner);
    else if (s.enabled && !down && (s.focused || isDefault))
        drawGlowRing(dc, client, p.focusOuter, p.focusInner);
    RECT text = client;
    // Text sits 4 pixels in from the sides and 3 from top and bottom, and shifts one pixel right
    // and down while pressed.
    InflateRect(&text, -4, -3);
    if (down)
        OffsetRect(&text, 1, 1);
    drawControlText(button, dc, text, horizontalFormat(style, DT_CENTER) | lineFormat(style),
                    s.enabled ? Rgb{0, 0, 0} : p.disabledText);
    if (s.focused && s.showFocus) {
        RECT focus = client;
        InflateRect(&focus, -4, -4);
        drawDottedFocus(dc, focus);
    }
}

RECT boxPlace(const RECT& client, DWORD style) {
    // A client area 20 pixels high gives top = (20 - 13) / 2 = 3, so the box covers rows 3 to 15.
    int top = client.top + (client.bottom - client.top - checkBoxSize) / 2;
    bool right = (style & BS_LEFTTEXT) != 0;
    int left = right ? client.right - checkBoxSize : client.left;
    return {left, top, left + checkBoxSize, top + checkBoxSize};
}

void drawTick(HDC dc, const RECT& box, Rgb colour) {
    // Seven columns, three pixels high, down then up: a check mark.
    static constexpr int rise[7] = {2, 3, 4, 3, 2, 1, 0};
    // Columns run from box.left + 3 to box.left + 9; column 2 sits lowest, covering box.top + 7 to
    // box.top + 9, and column 6 highest at box.top + 3.
    for (int column = 0; column < 7; ++column) {
        int x = box.left + 3 + column;
        int y = box.top + 3 + rise[column];
        fillSolid(dc, {x, y, x + 1, y + 3}, colour);
    }
}

void drawCheckBox(HDC dc, RECT box, const ButtonState& s, const SkinPalette& p) {
    drawFrame(dc, box, s.enabled ? p.boxBorder : p.disabledBorder);
    RECT inside = box;
    InflateRect(&inside, -1, -1);
    if (!s.enabled)
        fillSolid(dc, inside, p.disabledFace);
    else if (s.pressed)
        fillVertical(dc, inside, p.pressedTop, p.pressedBottom);
    else
        fillVertical(dc, inside, p.boxTop, p.boxBottom);
    if (s.enabled && s.hot && !s.pressed)
        drawGlowRing(dc, box, p.hotOuter, p.hotInner);
    Rgb mark = s.enabled ? p.checkMark : p.disabledText;
    if (s.indeterminate) {
        // A 13-pixel box leaves an 11-pixel inside, shrunk here to a 7 by 7 square of the mark
        // colour.
        InflateRect(&inside, -2, -2);
        fillSolid(dc, inside, mark);
    } else if (s.checked) {
        drawTick(dc, box, mark);
    }
}

void drawEllipse(HDC dc, const RECT& area, Rgb pen, Rgb fill) {
    // The pen and brush are selected back out before DeleteObject, because a GDI object still
    // selected into a DC should not be deleted.
    HPEN p = CreatePen(PS_SOLID, 1, colourRef(pen));
    HBRUSH b = CreateSolidBrush(colourRef(fill));
    HGDIOBJ oldPen = SelectObject(dc, p);
    HGDIOBJ oldBrush = SelectObject(dc, b);
    Ellipse(dc, area.left, area.top, area.right, area.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(p);
    DeleteObject(b);
}

void drawRadio(HDC dc, RECT box, const ButtonState& s, const SkinPalette& p) {
    // Disabled wins over pressed; each state fills with one flat palette colour, since Ellipse
    // fills with a solid brush.
    Rgb fill = !s.enabled ? p.disabledFace : s.pressed ? p.pressedTop : p.boxBottom;
    drawEllipse(dc, box, s.enabled ? p.boxBorder : p.disabledBorder, fill);
    if (s.enabled && s.hot && !s.pressed) {
        RECT glow = box;
        InflateRect(&glow, -1, -1);
        drawEllipse(dc, glow, p.hotOuter, fill);
    }
    if (s.checked) {
        RECT dot = box;
        // An inset of 4 on each side of a 13-pixel box leaves a 5-pixel dot.
        InflateRect(&dot, -4, -4);
        Rgb mark = s.enabled ? p.checkMark : p.disabledText;
        drawEllipse(dc, dot, mark, mark);
    }
}

void paintCheckOrRadio(HWND button, HDC dc, const ButtonState& s, const SkinPalette& p,
                       bool radio) {
    RECT client;
    GetClientRect(button, &client);
    FillRect(dc, &client, parentBrush(button, dc, WM_CTLCOLORSTATIC));
    DWORD style = GetWindowLongW(button, GWL_STYLE);
    RECT box = boxPlace(client, style);
    if (radio)
        drawRadio(dc, box, s, p);
    else
        drawCheckBox(dc, box, s, p);
    RECT text = client;
    // A 4-pixel gap separates the text from the box on whichever side the box sits.
    if (style & BS_LEFTTEXT)
        text.right = box.left - 4;
    else
        text.left = box.right + 4;
    UINT format = horizontalFormat(style, DT_LEFT) | lineFormat(style);
    drawControlText(button, dc, text, format, s.enabled ? Rgb{0, 0, 0} : p.disabledText);
    if (s.focused && s.showFocus) {
        SIZE size = measureControlText(button, dc);
        // The focus rectangle fits the measured text, centred vertically with one pixel to spare,
        // and is clipped to the client area.
        int top = text.top + (text.bottom - text.top - size.cy) / 2;
        RECT focus{text.left - 1, top - 1, text.left + size.cx + 1, top + size.cy + 1};
        IntersectRect(&focus, &focus, &client);
        drawDottedFocus(dc, focus);
    }
}

// Only the frame and the caption: what lies inside belongs to the controls in the group.
void paintGroupBox(HWND group, HDC dc, const ButtonState& s, const SkinPalette& p) {
    RECT client;
    GetClientRect(group, &client);
    SIZE caption = measureControlText(group, dc);
    RECT frame = client;
    // The frame starts half a caption height down so its top line runs through the caption; a
    // 14-pixel caption moves it 7 pixels.
    frame.top += caption.cy / 2;
    drawRoundedFrame(dc, frame, p.groupFrame);
    if (caption.cx == 0)
        return;
    // The caption strip is 4 pixels wider than the text and is filled with the parent's background
    // to hide the frame line; the text then starts 2 pixels in.
    RECT text{client.left + 6, client.top, client.left + 10 + caption.cx, client.top + caption.cy};
    IntersectRect(&text, &text, &client);
    FillRect(dc, &text, parentBrush(group, dc, WM_CTLCOLORSTATIC));
    text.left += 2;
    drawControlText(group, dc, text, DT_LEFT | DT_SINGLELINE | DT_TOP,
                    s.enabled ? p.groupText : p.disabledText);
}

} // namespace

void paintButton(HWND button, HDC dc, const SkinnedControl& skinned, const SkinPalette& palette) {
    ButtonState state = buttonState(button, skinned);
    // Group boxes are drawn straight onto the given DC; the other kinds are drawn through a
    // BufferedDc covering the client area.
    if (skinned.kind == SkinKind::groupBox) {
        paintGroupBox(button, dc, state, palette);
        return;
    }
    RECT client;
    GetClientRect(button, &client);
    BufferedDc buffer(dc, client);
    if (skinned.kind == SkinKind::pushButton)
        paintPushButton(button, buffer.dc(), state, palette);
    else
        paintCheckOrRadio(button, buffer.dc(), state, palette,
                          skinned.kind == SkinKind::radioButton);
}

} // namespace ui
