// The XP-look skin: subclasses the standard controls of the calling thread, and through a
// creation hook on that thread every such control it creates later, message boxes
// included. Everything lives per thread, so windows of other threads are never touched.

#include "ui/skin_win.h"
#include "ui/main_window.h"
#include "ui/skin_draw_win.h"
#include "ui/skin_gdi_win.h"

#include <commctrl.h>

#include <functional>
#include <optional>

namespace ui {
namespace {

constexpr UINT_PTR skinSubclassId = 0x5846; // "XP"
// Where a skinned control keeps its SkinnedControl, readable from any thread.
constexpr const wchar_t* skinProperty = L"SwfdlXpSkin";

// The skin's state on one thread; an empty palette means the skin is off there.
struct ThreadSkin {
    HHOOK creationHook = nullptr;
    std::optional<SkinPalette> palette;
};

// Each thread gets its own hook and palette. skinProcedure reads the palette of the thread that
// runs it, which is the control's own thread, because takeOver only subclasses windows of the
// calling thread.
thread_local ThreadSkin threadSkin;

LRESULT CALLBACK skinProcedure(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// Null for a window never taken over, which is how the rest of this file tells skinned windows
// apart.
SkinnedControl* skinnedOf(HWND window) {
    return static_cast<SkinnedControl*>(GetPropW(window, skinProperty));
}

void redrawWhole(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

void takeOver(HWND window, DWORD style) {
    // Windows that are already skinned are skipped, so applying the skin again adds no second
    // subclass and no second SkinnedControl.
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId() || skinnedOf(window))
        return;
    std::optional<SkinKind> kind = skinKindOf(window, style);
    if (!kind)
        return;
    // The window owns this object from here on; release frees it on WM_NCDESTROY or when the skin
    // switches off.
    auto* skinned = new SkinnedControl{*kind};
    // The property goes on first and the subclass second. Each failure undoes what came before, so
    // a window is never left half taken over.
    if (!SetPropW(window, skinProperty, skinned)) {
        delete skinned;
        return;
    }
    if (!SetWindowSubclass(window, skinProcedure, skinSubclassId,
                           reinterpret_cast<DWORD_PTR>(skinned))) {
        RemovePropW(window, skinProperty);
        delete skinned; // the control keeps its own drawing
    }
}

void release(HWND window) {
    SkinnedControl* skinned = skinnedOf(window);
    if (!skinned)
        return;
    // The subclass is removed before the object is deleted, so no later message reaches freed
    // memory.
    RemoveWindowSubclass(window, skinProcedure, skinSubclassId);
    RemovePropW(window, skinProperty);
    delete skinned;
}

// Draws what the skin owns right away: the controls also paint themselves outside
// WM_PAINT when their state changes, and that must not stay visible.
void repaintNow(HWND window, const SkinnedControl& skinned, const SkinPalette& palette) {
    if (!IsWindowVisible(window))
        return;
    // Edits get their frame from the window DC inside paintEditFrame, so they skip the client DC
    // taken below.
    if (skinned.kind == SkinKind::editBox) {
        paintEditFrame(window, skinned, palette);
        return;
    }
    HDC dc = GetDC(window);
    if (!dc)
        return;
    switch (skinned.kind) {
    case SkinKind::comboBox:
        paintComboParts(window, dc, skinned, palette);
        break;
    case SkinKind::spinButton:
        paintSpin(window, dc, skinned, palette);
        break;
    default:
        paintButton(window, dc, skinned, palette);
        break;
    }
    ReleaseDC(window, dc);
}

bool paintsWholeClient(SkinKind kind) {
    // Edits and combo boxes keep the system's drawing of their client area. The others are painted
    // whole, so erasing their background first is skipped.
    return kind != SkinKind::editBox && kind != SkinKind::comboBox;
}

// Messages after which the control may have drawn a new state of its own.
bool changesLook(UINT message) {
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_SETFONT:
    case WM_STYLECHANGED:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CAPTURECHANGED:
    case WM_UPDATEUISTATE:
    case WM_MOUSELEAVE:
    case WM_COMMAND: // a combo box's own edit gained or lost the focus
    case BM_SETSTATE:
    case BM_SETCHECK:
    case BM_SETSTYLE:
    case CB_SHOWDROPDOWN:
    case CB_SETCURSEL:
        return true;
    default:
        return false;
    }
}

// Notes the mouse entering; true when the hot state changed.
bool trackHot(HWND window, SkinnedControl& skinned, UINT message) {
    if (message == WM_MOUSELEAVE) {
        bool changed = skinned.hot;
        skinned.hot = false;
        return changed;
    }
    if (message != WM_MOUSEMOVE || skinned.hot)
        return false;
    skinned.hot = true;
    // TrackMouseEvent sends a single WM_MOUSELEAVE per request, so the request is made only on the
    // move that makes the control hot.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
    return true;
}

LRESULT paintMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                     const SkinnedControl& skinned, const SkinPalette& palette) {
    if (message == WM_NCPAINT) {
        // The system draws its own frame first, then the skin draws over it.
        LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        paintEditFrame(window, skinned, palette);
        return result;
    }
    if (skinned.kind == SkinKind::comboBox) {
        // Combo boxes paint themselves first, then the skin draws its frame and button over them.
        LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        repaintNow(window, skinned, palette);
        return result;
    }
    if (message == WM_PRINTCLIENT) {
        // WM_PRINTCLIENT carries the DC to draw on in wParam, so BeginPaint is not used here.
        auto dc = reinterpret_cast<HDC>(wParam);
        skinned.kind == SkinKind::spinButton ? paintSpin(window, dc, skinned, palette)
                                             : paintButton(window, dc, skinned, palette);
        return 0;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    skinned.kind == SkinKind::spinButton ? paintSpin(window, dc, skinned, palette)
                                         : paintButton(window, dc, skinned, palette);
    EndPaint(window, &paint);
    return 0;
}

bool isPaintMessage(SkinKind kind, UINT message) {
    if (kind == SkinKind::editBox)
        return message == WM_NCPAINT;
    if (kind == SkinKind::comboBox)
        return message == WM_PAINT;
    return message == WM_PAINT || message == WM_PRINTCLIENT;
}

LRESULT CALLBACK skinProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
    auto* skinned = reinterpret_cast<SkinnedControl*>(data);
    if (message == WM_NCDESTROY) {
        // The window is going away, so the skin's data is freed here whether or not a palette is
        // set.
        release(window);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    if (!threadSkin.palette)
        return DefSubclassProc(window, message, wParam, lParam);
    const SkinPalette& palette = *threadSkin.palette;
    if (isPaintMessage(skinned->kind, message))
        return paintMessage(window, message, wParam, lParam, *skinned, palette);
    if (message == WM_ERASEBKGND && paintsWholeClient(skinned->kind))
        return 1;
    bool hotChanged = trackHot(window, *skinned, message);
    LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    // A spin button shows which of its halves is under the mouse.
    bool moved = message == WM_MOUSEMOVE &&
                 (GetCapture() == window || skinned->kind == SkinKind::spinButton);
    if (hotChanged || moved || changesLook(message))
        repaintNow(window, *skinned, palette);
    return result;
}

LRESULT CALLBACK creationHook(int code, WPARAM wParam, LPARAM lParam) {
    // The hook sees each window before it gets WM_CREATE, and its style comes from the creation
    // data.
    if (code == HCBT_CREATEWND && threadSkin.palette) {
        auto* creation = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
        takeOver(reinterpret_cast<HWND>(wParam), creation->lpcs->style);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

using WindowVisit = std::function<void(HWND)>;

BOOL CALLBACK visitWindow(HWND window, LPARAM context) {
    (*reinterpret_cast<WindowVisit*>(context))(window);
    return TRUE;
}

BOOL CALLBACK visitTopWindow(HWND window, LPARAM context) {
    visitWindow(window, context);
    // EnumChildWindows reaches every descendant, not just direct children, so no deeper recursion
    // is needed.
    EnumChildWindows(window, visitWindow, context); // every descendant
    return TRUE;
}

void forEachThreadWindow(WindowVisit visit) {
    // visit lives on this frame for the whole enumeration, which runs before EnumThreadWindows
    // returns.
    EnumThreadWindows(GetCurrentThreadId(), visitTopWindow, reinterpret_cast<LPARAM>(&visit));
}

void switchOff() {
    // The hook and palette go first, so no new window gets skinned while the present ones are
    // released.
    if (threadSkin.creationHook)
        UnhookWindowsHookEx(threadSkin.creationHook);
    threadSkin.creationHook = nullptr;
    threadSkin.palette.reset();
    forEachThreadWindow([](HWND window) {
        if (!skinnedOf(window))
            return;
        release(window);
        // Redrawn so each released control shows the system's look again.
        redrawWhole(window);
    });
}

} // namespace

bool hasXpStyle(HWND control) {
    return skinnedOf(control) != nullptr;
}

void applyXpStyle(int scheme) {
    std::optional<SkinPalette> palette = paletteForScheme(scheme);
    if (!palette) {
        switchOff();
        return;
    }
    // The palette is set before the hook and the loop, because creationHook skips all windows
    // while no palette is set. A second call with another scheme only swaps the palette.
    threadSkin.palette = palette;
    if (!threadSkin.creationHook)
        threadSkin.creationHook =
            SetWindowsHookExW(WH_CBT, creationHook, nullptr, GetCurrentThreadId());
    // Without the hook, later controls keep the system's look; the present ones are skinned.
    forEachThreadWindow([](HWND window) {
        // Existing windows have no creation data, so their style is read from the window.
        takeOver(window, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
        // Only windows actually taken over are redrawn.
        if (skinnedOf(window))
            redrawWhole(window);
    });
}

} // namespace ui
