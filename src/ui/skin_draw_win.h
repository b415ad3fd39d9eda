#pragma once
// How the XP-look skin draws each kind of control it takes over.

#include "ui/skin_palette.h"

#include <windows.h>

#include <optional>

namespace ui {

enum class SkinKind { pushButton, checkBox, radioButton, groupBox, editBox, comboBox, spinButton };

// What the skin keeps per control it has taken over.
struct SkinnedControl {
    SkinKind kind;
    bool hot = false; // the mouse is over it
};

// The kind of a standard control the skin draws; nothing for any other window (labels,
// progress and status bars, owner-drawn or picture buttons, windows of other classes).
std::optional<SkinKind> skinKindOf(HWND window, DWORD style);

// Push buttons, check boxes, radio buttons and group boxes, into a client-area DC.
void paintButton(HWND button, HDC dc, const SkinnedControl& skinned, const SkinPalette& palette);
// The frame of an edit box, onto its own window DC.
void paintEditFrame(HWND edit, const SkinnedControl& skinned, const SkinPalette& palette);
// The frame and the drop button of a combo box, over what it drew itself.
void paintComboParts(HWND combo, HDC dc, const SkinnedControl& skinned, const SkinPalette& palette);
// The two arrow buttons of a spin button, into a client-area DC.
void paintSpin(HWND spin, HDC dc, const SkinnedControl& skinned, const SkinPalette& palette);

} // namespace ui
