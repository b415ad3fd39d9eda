/*
 * Provides the GDI drawing steps of the skin's painters. BufferedDc redirects drawing into a
 * memory bitmap and copies it onto the target when it is destroyed. The fills, frames and arrows
 * are all built from rectangles painted by fillSolid. The text helpers draw or measure the
 * control's own text in its own font. Each helper that changes DC state (background or text
 * colour, background mode, font) puts the old value back before returning, so callers can chain
 * helpers on one DC.
 */
#include "ui/skin_gdi_win.h"

#include <algorithm>
#include <string>

namespace ui {

// An empty or inverted area leaves memory_ null, so dc() hands out the target itself and the
// destructor copies nothing.
BufferedDc::BufferedDc(HDC target, const RECT& area) : target_(target), area_(area) {
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return;
    memory_ = CreateCompatibleDC(target);
    bitmap_ = CreateCompatibleBitmap(target, width, height);
    if (!memory_ || !bitmap_) {
        if (bitmap_)
            DeleteObject(bitmap_);
        if (memory_)
            DeleteDC(memory_);
        memory_ = nullptr;
        bitmap_ = nullptr;
        return; // draws straight onto the target instead
    }
    oldBitmap_ = SelectObject(memory_, bitmap_);
    // Moving the window origin to the area's corner lets callers draw in target coordinates: with
    // area.left 10 and area.top 20, drawing at (10,20) lands on bitmap pixel (0,0).
    SetWindowOrgEx(memory_, area.left, area.top, nullptr);
}

BufferedDc::~BufferedDc() {
    if (!memory_)
        return;
    // The origin goes back to zero so that source point (0,0) of the BitBlt is the bitmap's
    // corner; the old bitmap is selected back before the bitmap is deleted.
    SetWindowOrgEx(memory_, 0, 0, nullptr);
    BitBlt(target_, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top,
           memory_, 0, 0, SRCCOPY);
    SelectObject(memory_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(memory_);
}

void fillSolid(HDC dc, const RECT& area, Rgb colour) {
    COLORREF old = SetBkColor(dc, colourRef(colour));
    // ETO_OPAQUE with an empty string paints nothing but the rectangle, filled in the background
    // colour.
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

void fillVertical(HDC dc, const RECT& area, Rgb top, Rgb bottom) {
    int height = area.bottom - area.top;
    // One pixel row at a time, mixed linearly. span is height-1 so the last row gets exactly the
    // bottom colour, and at least 1 so a one-row area does not divide by zero. Height 5 with red
    // going 200 to 100 gives rows 200, 175, 150, 125, 100.
    for (int row = 0; row < height; ++row) {
        auto mix = [&](std::uint8_t a, std::uint8_t b) {
            int span = std::max(height - 1, 1);
            return static_cast<std::uint8_t>(a + (b - a) * row / span);
        };
        Rgb colour{mix(top.red, bottom.red), mix(top.green, bottom.green),
                   mix(top.blue, bottom.blue)};
        RECT line{area.left, area.top + row, area.right, area.top + row + 1};
        fillSolid(dc, line, colour);
    }
}

// Four one-pixel edges; the corner pixels are painted twice.
void drawFrame(HDC dc, const RECT& area, Rgb colour) {
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    fillSolid(dc, {area.left, area.top, area.right, area.top + 1}, colour);
    fillSolid(dc, {area.left, area.bottom - 1, area.right, area.bottom}, colour);
    fillSolid(dc, {area.left, area.top, area.left + 1, area.bottom}, colour);
    fillSolid(dc, {area.right - 1, area.top, area.right, area.bottom}, colour);
}

void drawRoundedFrame(HDC dc, const RECT& area, Rgb colour) {
    // Below 4 pixels on a side there is no room for cut corners, so the frame stays square.
    if (area.right - area.left < 4 || area.bottom - area.top < 4) {
        drawFrame(dc, area, colour);
        return;
    }
    // Each edge stops two pixels short of the corners, and a dot one pixel in closes the gap
    // diagonally. A 10x10 area at the origin gets a top edge over x 2..7 and dots at (1,1), (8,1),
    // (1,8) and (8,8).
    fillSolid(dc, {area.left + 2, area.top, area.right - 2, area.top + 1}, colour);
    fillSolid(dc, {area.left + 2, area.bottom - 1, area.right - 2, area.bottom}, colour);
    fillSolid(dc, {area.left, area.top + 2, area.left + 1, area.bottom - 2}, colour);
    fillSolid(dc, {area.right - 1, area.top + 2, area.right, area.bottom - 2}, colour);
    COLORREF c = colourRef(colour);
    SetPixel(dc, area.left + 1, area.top + 1, c);
    SetPixel(dc, area.right - 2, area.top + 1, c);
    SetPixel(dc, area.left + 1, area.bottom - 2, c);
    SetPixel(dc, area.right - 2, area.bottom - 2, c);
}

void drawDottedFocus(HDC dc, const RECT& area) {
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    // DrawFocusRect works by XOR, so drawing the same area again erases the dots.
    DrawFocusRect(dc, &area);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

void drawArrow(HDC dc, const RECT& area, ArrowDirection direction, Rgb colour) {
    // A filled triangle of up to four lines, centred in the area.
    int centreX = (area.left + area.right) / 2;
    int centreY = (area.top + area.bottom) / 2;
    // The arrow is a third of the shorter side, clamped to 1..4 lines. Each line is 2*half+1
    // pixels wide, so size 4 gives widths 7, 5, 3, 1. For down, the 7-wide line sits at centreY-2
    // and the tip at centreY+1; up mirrors this upward from centreY+2.
    int size = std::clamp(
        static_cast<int>(std::min(area.right - area.left, area.bottom - area.top)) / 3, 1, 4);
    for (int line = 0; line < size; ++line) {
        int half = size - 1 - line;
        RECT r{};
        switch (direction) {
        case ArrowDirection::down:
            r = {centreX - half, centreY - size / 2 + line, centreX + half + 1,
                 centreY - size / 2 + line + 1};
            break;
        case ArrowDirection::up:
            r = {centreX - half, centreY + size / 2 - line, centreX + half + 1,
                 centreY + size / 2 - line + 1};
            break;
        case ArrowDirection::right:
            r = {centreX - size / 2 + line, centreY - half, centreX - size / 2 + line + 1,
                 centreY + half + 1};
            break;
        case ArrowDirection::left:
            r = {centreX + size / 2 - line, centreY - half, centreX + size / 2 - line + 1,
                 centreY + half + 1};
            break;
        }
        fillSolid(dc, r, colour);
    }
}

// The parent answers a WM_CTLCOLOR... message with a brush. A zero answer, or no parent at all,
// falls back to the system button-face brush. Callers do not delete the brush they get.
HBRUSH parentBrush(HWND control, HDC dc, UINT ctlColorMessage) {
    HWND parent = GetParent(control);
    auto brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, ctlColorMessage,
                                                                reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(control)))
                        : nullptr;
    return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

namespace {

std::wstring controlText(HWND control) {
    // One extra character leaves room for the terminating null that GetWindowTextW writes. The
    // resize keeps only the characters actually copied, which also covers text that shrank between
    // the two calls.
    std::wstring text(GetWindowTextLengthW(control) + 1, L'\0');
    text.resize(GetWindowTextW(control, text.data(), static_cast<int>(text.size())));
    return text;
}

HGDIOBJ selectControlFont(HWND control, HDC dc) {
    auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    // WM_GETFONT answers null for a control using the system font; DEFAULT_GUI_FONT is selected
    // then. The previous font is returned so callers can select it back.
    return SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace

void drawControlText(HWND control, HDC dc, RECT area, UINT format, Rgb colour) {
    std::wstring text = controlText(control);
    HGDIOBJ oldFont = selectControlFont(control, dc);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, colourRef(colour));
    // area is taken by value, so whatever DrawTextW does to the rectangle never reaches the
    // caller.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

SIZE measureControlText(HWND control, HDC dc) {
    std::wstring text = controlText(control);
    HGDIOBJ oldFont = selectControlFont(control, dc);
    RECT area{0, 0, 0, 0};
    // DT_CALCRECT only measures: it grows the empty rectangle to the text's extent and draws
    // nothing.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    return {area.right - area.left, area.bottom - area.top};
}

} // namespace ui
