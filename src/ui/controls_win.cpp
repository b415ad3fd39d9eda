/*
 * Creates the main window's child controls from the layout table. createControls walks
 * controlLayout() in row order and skips the timer row. For each other row it builds a window from
 * the row's kind, place, text and enabled flag, then applies the font and the settings for that
 * kind. Tab stops come from tabOrder(), window classes from windowClassOf() and status-bar parts
 * from statusParts(). The status bar is docked only after every control exists; dockStatusBar is
 * also what the main window calls on each resize.
 */
#include "ui/controls_win.h"

#include "ui/layout.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <array>
#include <string>

namespace ui {
namespace {

// Linear search of the tab order; labels, the bars and other unlisted controls get no WS_TABSTOP.
bool isTabStop(ControlId id) {
    return std::ranges::find(tabOrder(), id) != tabOrder().end();
}

// Every control clips the siblings above it, so the first created covers those below.
DWORD styleOf(const ControlRow& row) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    if (!row.enabled)
        style |= WS_DISABLED;
    if (isTabStop(row.id))
        style |= WS_TABSTOP;
    // Timer rows are skipped by createControls before styling, so the timer case only falls back
    // to the base style.
    switch (row.kind) {
    case ControlKind::editBox:
        return style | ES_LEFT | ES_AUTOHSCROLL;
    case ControlKind::label:
        return style | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
    case ControlKind::processBar:
        return style; // no PBS_SMOOTH: drawn in segments
    case ControlKind::statusBar:
        return style | CCS_BOTTOM; // no SBARS_SIZEGRIP
    case ControlKind::button:
        return style | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER;
    case ControlKind::timer:
        break;
    }
    return style;
}

DWORD extendedStyleOf(const ControlRow& row) {
    return row.kind == ControlKind::editBox ? WS_EX_CLIENTEDGE : 0;
}

// Measures the font on the control's own DC and selects the previous object back before releasing
// the DC, so the DC is left as it was found.
int fontHeight(HWND control, HFONT font) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return metrics.tmHeight;
}

void raiseToFontHeight(HWND edit, const Place& place, HFONT font) {
    // Say the font reports 13 pixels: the minimum is 15, so the 9-pixel-high 编辑框_下载链接 row is
    // raised to 15 while the 23-pixel boxes keep their design height; only the height changes.
    int minimum = editBoxMinimumHeight(fontHeight(edit, font));
    if (place.height < minimum)
        SetWindowPos(edit, nullptr, 0, 0, place.width, minimum,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void setUpStatusBar(HWND bar) {
    // SB_SETPARTS takes a count and a contiguous int array of right edges; here the first part
    // ends at 65 pixels and the eighth at 465.
    std::array<int, statusPartCount> edges{};
    std::ranges::transform(statusParts(), edges.begin(), &StatusPart::rightEdge);
    SendMessageA(bar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (int part = 0; part < statusPartCount; ++part) {
        // Copied into a std::string because a string_view need not be null-terminated, while
        // SB_SETTEXTA reads a C string.
        std::string text(statusParts()[part].text);
        SendMessageA(bar, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void setUpControl(HWND control, const ControlRow& row, HFONT font) {
    // FALSE asks the control not to redraw at this point.
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    switch (row.kind) {
    case ControlKind::editBox:
        SendMessageA(control, EM_SETLIMITTEXT, 0, 0); // no length limit
        raiseToFontHeight(control, row.place, font);
        break;
    case ControlKind::processBar:
        // Visual styles would draw one smooth bar; the classic look draws segments.
        SetWindowTheme(control, L" ", L" ");
        // The bar's range is 0 to progressRangeMax, so a stored position above 100 is drawn as a
        // full bar.
        SendMessageA(control, PBM_SETRANGE32, 0, progressRangeMax);
        SendMessageA(control, PBM_SETPOS, 0, 0);
        break;
    case ControlKind::statusBar:
        SetWindowTheme(control, L" ", L" "); // sunken parts on the button face, as designed
        setUpStatusBar(control);
        break;
    default:
        break;
    }
}

HWND createControl(HWND window, const ControlRow& row) {
    // Both views are copied so CreateWindowExA gets null-terminated strings.
    std::string className(windowClassOf(row.kind));
    std::string text(row.text);
    const Place& p = row.place;
    // For a child window the menu parameter is its control ID, so GetDlgItem and WM_COMMAND later
    // identify the control by its ControlId number.
    return CreateWindowExA(extendedStyleOf(row), className.c_str(), text.c_str(), styleOf(row),
                           p.left, p.top, p.width, p.height, window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)),
                           GetModuleHandleA(nullptr), nullptr);
}

} // namespace

bool createControls(HWND window) {
    auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const ControlRow& row : controlLayout()) {
        if (row.kind == ControlKind::timer)
            continue; // the timer is the window's own
        HWND control = createControl(window, row);
        // Stops at the first failure; load then destroys the main window, and the controls already
        // created go with it as its children.
        if (!control)
            return false;
        setUpControl(control, row, font);
    }
    // Runs after the loop so the status bar exists before it is moved to the bottom.
    dockStatusBar(window);
    return true;
}

void dockStatusBar(HWND window) {
    // The bar places itself at the bottom, full width, on any WM_SIZE it receives.
    SendMessageA(GetDlgItem(window, static_cast<int>(ControlId::statusBar1)), WM_SIZE, 0, 0);
}

} // namespace ui
