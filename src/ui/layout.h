#pragma once
// The main window's design: one table row per control in creation (= stacking) order, the
// status-bar parts and the keyboard order. Tests find controls through it, by name.

#include "ui/control_id.h"

#include <span>
#include <string_view>

namespace ui {

enum class ControlKind { editBox, label, processBar, statusBar, button, timer };

// Pixels in the window's client area.
struct Place {
    int left;
    int top;
    int width;
    int height;
};

struct ControlRow {
    ControlId id;
    std::string_view name; // the control's name in the window's design
    ControlKind kind;
    Place place;           // the status bar docks itself to the bottom instead
    std::string_view text; // text at start
    bool enabled;
};

struct StatusPart {
    int rightEdge;         // pixels from the bar's left end
    std::string_view text; // fixed text, empty for the parts the program writes
};

inline constexpr int windowOuterWidth = 466;
inline constexpr int windowOuterHeight = 209;
inline constexpr std::string_view mainWindowClassName = "SwfdlMainWindow";
inline constexpr int statusPartCount = 8;
inline constexpr int progressRangeMax = 100;
inline constexpr int progressStoredMax = 32767;

std::span<const ControlRow> controlLayout();
const ControlRow& controlRow(ControlId id);
// Null when no control has that name.
const ControlRow* findControl(std::string_view name);

std::span<const StatusPart> statusParts();

// The order in which Tab visits the boxes and buttons; disabled ones are skipped. The
// hidden command-line box is left out: the user never sees it.
std::span<const ControlId> tabOrder();

// The window class of a control kind; empty for the timer, which has no window.
std::string_view windowClassOf(ControlKind kind);

// A one-line box is at least its text height plus one line above and below; smaller
// design heights are raised to that.
int editBoxMinimumHeight(int fontHeight);

} // namespace ui
