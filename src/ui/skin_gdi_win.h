#pragma once
// Small GDI drawing steps of the skin.

#include "ui/skin_palette.h"

#include <windows.h>

namespace ui {

inline COLORREF colourRef(Rgb c) {
    return RGB(c.red, c.green, c.blue);
}

// Draws into a memory bitmap and copies it onto the target when it ends, so a control
// never shows half-drawn states.
class BufferedDc {
public:
    BufferedDc(HDC target, const RECT& area);
    ~BufferedDc();
    BufferedDc(const BufferedDc&) = delete;
    BufferedDc& operator=(const BufferedDc&) = delete;
    HDC dc() const { return memory_ ? memory_ : target_; }

private:
    HDC target_;
    RECT area_;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

void fillSolid(HDC dc, const RECT& area, Rgb colour);
void fillVertical(HDC dc, const RECT& area, Rgb top, Rgb bottom);
void drawFrame(HDC dc, const RECT& area, Rgb colour);
// A one-pixel frame with cut corners, as the rounded XP controls have.
void drawRoundedFrame(HDC dc, const RECT& area, Rgb colour);
void drawDottedFocus(HDC dc, const RECT& area);

enum class ArrowDirection { up, down, left, right };
void drawArrow(HDC dc, const RECT& area, ArrowDirection direction, Rgb colour);

// The brush the parent gives for the control's background (a WM_CTLCOLOR... message).
HBRUSH parentBrush(HWND control, HDC dc, UINT ctlColorMessage);

// The control's own text in its own font, transparent over what lies below.
void drawControlText(HWND control, HDC dc, RECT area, UINT format, Rgb colour);
SIZE measureControlText(HWND control, HDC dc);

} // namespace ui
