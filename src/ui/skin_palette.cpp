/*
 * Builds one fixed colour set for each of the three colour schemes. commonPalette fills the
 * colours the schemes share, and each scheme function then sets the colours tinted by its scheme.
 * Silver also replaces the face and pressed gradients. paletteForScheme is the only entry point
 * and gives no palette for any other scheme value.
 */
#include "ui/skin_palette.h"

namespace ui {
namespace {

// What the three schemes share: the orange hot glow, the disabled greys, the face.
SkinPalette commonPalette() {
    // The empty braces zero the struct. The common members set here, together with those set by
    // each scheme function, cover every member of SkinPalette.
    SkinPalette p{};
    p.faceTop = {255, 255, 255};
    p.faceBottom = {226, 223, 214};
    // The pressed gradient is darker at the top and lighter at the bottom, the reverse of the face
    // gradient above.
    p.pressedTop = {209, 204, 193};
    p.pressedBottom = {240, 240, 234};
    p.hotOuter = {248, 179, 48};
    p.hotInner = {255, 240, 207};
    p.disabledBorder = {201, 199, 186};
    p.disabledFace = {245, 244, 234};
    p.disabledText = {161, 161, 146};
    p.boxTop = {220, 220, 215};
    p.boxBottom = {255, 255, 255};
    p.checkMark = {33, 161, 33};
    p.groupFrame = {208, 208, 191};
    return p;
}

SkinPalette bluePalette() {
    SkinPalette p = commonPalette();
    p.editFrame = {176, 196, 222}; // light steel blue
    p.editFrameHot = {127, 157, 185};
    p.editFrameFocused = {49, 106, 197};
    p.buttonBorder = {0, 60, 116};
    p.focusOuter = {105, 130, 238};
    p.focusInner = {206, 231, 255};
    p.boxBorder = {28, 81, 128};
    p.groupText = {0, 70, 213};
    p.glyphBorder = {152, 180, 238};
    p.glyphTop = {225, 234, 254};
    p.glyphBottom = {180, 200, 251};
    p.glyphHotTop = {237, 243, 255};
    p.glyphHotBottom = {197, 213, 252};
    p.glyphPressedTop = {110, 142, 241};
    p.glyphPressedBottom = {160, 185, 250};
    p.glyphArrow = {77, 97, 133};
    return p;
}

SkinPalette olivePalette() {
    SkinPalette p = commonPalette();
    p.editFrame = {164, 185, 127};
    p.editFrameHot = {147, 160, 112};
    p.editFrameFocused = {115, 137, 84};
    p.buttonBorder = {55, 98, 6};
    p.focusOuter = {146, 174, 76};
    p.focusInner = {214, 227, 175};
    p.boxBorder = {85, 128, 56};
    p.groupText = {85, 115, 40};
    p.glyphBorder = {168, 190, 126};
    p.glyphTop = {236, 242, 214};
    p.glyphBottom = {197, 212, 159};
    p.glyphHotTop = {246, 249, 232};
    p.glyphHotBottom = {213, 225, 181};
    p.glyphPressedTop = {165, 185, 120};
    p.glyphPressedBottom = {196, 211, 158};
    p.glyphArrow = {77, 97, 56};
    return p;
}

SkinPalette silverPalette() {
    SkinPalette p = commonPalette();
    // Only silver overrides these three face colours; blue and olive keep the common ones.
    p.faceBottom = {214, 215, 224};
    p.pressedTop = {190, 192, 206};
    p.pressedBottom = {236, 237, 242};
    p.editFrame = {165, 172, 178};
    p.editFrameHot = {132, 140, 152};
    p.editFrameFocused = {94, 104, 122};
    p.buttonBorder = {76, 83, 92};
    p.focusOuter = {134, 143, 177};
    p.focusInner = {221, 225, 236};
    p.boxBorder = {118, 116, 151};
    p.groupText = {60, 65, 90};
    p.glyphBorder = {181, 185, 201};
    p.glyphTop = {250, 250, 252};
    p.glyphBottom = {209, 211, 222};
    p.glyphHotTop = {255, 255, 255};
    p.glyphHotBottom = {224, 226, 235};
    p.glyphPressedTop = {180, 183, 198};
    p.glyphPressedBottom = {214, 216, 226};
    p.glyphArrow = {76, 83, 92};
    return p;
}

} // namespace

// Any value other than the three scheme constants gives nothing, and applyXpStyle then switches
// the skin off.
std::optional<SkinPalette> paletteForScheme(int scheme) {
    switch (scheme) {
    case xpSchemeBlue:
        return bluePalette();
    case xpSchemeOliveGreen:
        return olivePalette();
    case xpSchemeSilver:
        return silverPalette();
    default:
        return std::nullopt;
    }
}

} // namespace ui
