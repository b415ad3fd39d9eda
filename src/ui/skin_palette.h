#pragma once
// The colours of the XP-look skin, one palette per colour scheme.

#include <cstdint>
#include <optional>

namespace ui {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct SkinPalette {
    Rgb editFrame, editFrameHot, editFrameFocused;
    Rgb buttonBorder, faceTop, faceBottom, pressedTop, pressedBottom;
    Rgb hotOuter, hotInner;     // the glow of the control under the mouse
    Rgb focusOuter, focusInner; // the ring of the focused button
    Rgb disabledBorder, disabledFace, disabledText;
    Rgb boxBorder, boxTop, boxBottom, checkMark; // check boxes and radio buttons
    Rgb groupFrame, groupText;
    Rgb glyphBorder, glyphTop, glyphBottom; // arrow buttons of combo and spin buttons
    Rgb glyphHotTop, glyphHotBottom, glyphPressedTop, glyphPressedBottom, glyphArrow;
};

inline constexpr int xpSchemeBlue = 1;
inline constexpr int xpSchemeOliveGreen = 2;
inline constexpr int xpSchemeSilver = 3;

// The palette of a scheme; nothing for any other value, which means the skin is off.
std::optional<SkinPalette> paletteForScheme(int scheme);

} // namespace ui
