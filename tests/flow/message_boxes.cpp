/*
 * Finds the program's message boxes and reads what they show. visibleMessageBoxes collects the
 * visible standard dialogs of the process that have a box text control and no tree view, which
 * keeps the folder browser out. waitForMessageBox polls those until one has non-empty text that
 * the filter accepts, then reads it again until its icon matches a known picture. The icon is told
 * by its pixels: the icon control's area is copied off the screen and compared with each system
 * icon drawn on black and on white. answer clicks a button and waits for the box to go.
 */
#include "flow/message_boxes.h"

#include <commctrl.h>

#include <cstdlib>

namespace flow {
namespace {

using ui::driver::waitUntil;
using ui::driver::windowText;

// Dialog item id of the text control in a standard message box; a dialog without it is not taken
// as a message box.
constexpr int boxTextId = 0xFFFF;
constexpr UINT sendTimeoutMs = 5000;

bool hasClass(HWND window, const char* name) {
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    return lstrcmpiA(className, name) == 0;
}

struct BoxSearch {
    DWORD processId;
    std::vector<HWND> found;
};

// Always returns TRUE, so the enumeration visits every top-level window and collects every match.
BOOL CALLBACK collectBoxes(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && IsWindowVisible(window) && hasClass(window, "#32770") &&
        GetDlgItem(window, boxTextId) && !FindWindowExA(window, nullptr, WC_TREEVIEWA, nullptr))
        search->found.push_back(window);
    return TRUE;
}

//--- Telling the icons apart by their pixels

// 32-bit pixels of a bitmap drawn by draw(dc), rows top-down.
template <class Draw> std::vector<DWORD> pixelsOf(int width, int height, Draw draw) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows top-down, so index y * width + x is pixel (x, y).
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<DWORD> pixels;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        draw(memory, screen);
        // Finishes pending GDI drawing, so the section's memory holds the whole picture before it
        // is copied.
        GdiFlush();
        const auto* first = static_cast<const DWORD*>(bits);
        pixels.assign(first, first + static_cast<size_t>(width) * height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // Drops the top byte, which is not part of the colour, so comparisons use only RGB.
    for (DWORD& pixel : pixels)
        pixel &= 0x00FFFFFF;
    return pixels;
}

// Draws the icon at the given size over a filled background; wherever the icon is transparent, the
// background shows through.
std::vector<DWORD> iconOn(HICON icon, int width, int height, COLORREF background) {
    return pixelsOf(width, height, [&](HDC dc, HDC) {
        RECT all{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    });
}

// Each of the three colour bytes may differ by up to 8. Example: 0x102030 and 0x182838 match (8
// each), while 0x102030 and 0x192030 do not (9).
bool nearlyEqual(DWORD a, DWORD b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

// Whether the picture on the screen is this icon: every pixel the icon covers fully (the
// same on black and on white) must be there.
bool showsIcon(const std::vector<DWORD>& shown, LPCSTR iconId, int width, int height) {
    // Pixels that are equal on both backgrounds are those the icon covers opaquely; transparent
    // and partly transparent pixels differ and are skipped.
    HICON icon = LoadIconA(nullptr, iconId);
    std::vector<DWORD> onBlack = iconOn(icon, width, height, RGB(0, 0, 0));
    std::vector<DWORD> onWhite = iconOn(icon, width, height, RGB(255, 255, 255));
    // Sizes differ when the control area is empty or a bitmap could not be made; that never counts
    // as a match.
    if (onBlack.size() != shown.size() || onWhite.size() != shown.size())
        return false;
    size_t covered = 0, matching = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (onBlack[i] != onWhite[i])
            continue;
        ++covered;
        matching += nearlyEqual(onBlack[i], shown[i]);
    }
    // Needs more than an eighth of the area covered, and at least 97 percent of those pixels
    // matching. Example: 32x32 is 1024 pixels, so more than 128 must be covered; with 400 covered,
    // 388 must match.
    return covered > shown.size() / 8 && matching * 100 >= covered * 97;
}

// Returns the first visible static control that is set to show an icon and actually holds one.
HWND iconControl(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DWORD_PTR icon = 0;
        if (hasClass(child, "Static") && IsWindowVisible(child) &&
            (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_NORMAL, sendTimeoutMs, &icon) &&
            icon)
            return child;
    }
    return nullptr;
}

BoxIcon iconOf(HWND box) {
    HWND control = iconControl(box);
    if (!control)
        return BoxIcon::none;
    RECT area{};
    GetClientRect(control, &area);
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    // The control's client size sets the capture size, and origin is its top-left corner on the
    // screen.
    const int width = area.right, height = area.bottom;
    // Copies from the screen, so the box must be visible and uncovered for the pixels to be its
    // own.
    std::vector<DWORD> shown = pixelsOf(width, height, [&](HDC dc, HDC screen) {
        BitBlt(dc, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    });
    // Tried in this order; the first icon that fits wins.
    const std::pair<LPCSTR, BoxIcon> candidates[] = {
        {IDI_INFORMATION, BoxIcon::information},
        {IDI_QUESTION,    BoxIcon::question   },
        {IDI_WARNING,     BoxIcon::warning    },
        {IDI_ERROR,       BoxIcon::error      },
    };
    for (const auto& [id, icon] : candidates)
        if (showsIcon(shown, id, width, height))
            return icon;
    // An icon that matches none of the four reads as unknown, and waitForMessageBox keeps reading
    // the box while it does.
    return BoxIcon::unknown;
}

MessageBoxView readBox(HWND box) {
    MessageBoxView view;
    view.box = box;
    view.caption = windowText(box);
    view.text = windowText(GetDlgItem(box, boxTextId));
    view.ok = GetDlgItem(box, IDOK) != nullptr;
    view.yes = GetDlgItem(box, IDYES) != nullptr;
    view.no = GetDlgItem(box, IDNO) != nullptr;
    view.cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    view.owned = GetWindow(box, GW_OWNER) != nullptr;
    view.icon = iconOf(box);
    return view;
}

} // namespace

const char* iconName(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::none:
        return "none";
    case BoxIcon::information:
        return "information";
    case BoxIcon::question:
        return "question";
    case BoxIcon::warning:
        return "warning";
    case BoxIcon::error:
        return "error";
    case BoxIcon::unknown:
        break;
    }
    return "unknown";
}

std::vector<HWND> visibleMessageBoxes(DWORD processId) {
    BoxSearch search{processId, {}};
    EnumWindows(collectBoxes, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::optional<MessageBoxView>
waitForMessageBox(const ui::driver::AppProcess& app,
                  const std::function<bool(const std::string& text)>& wanted, milliseconds time) {
    const DWORD processId = GetProcessId(app.process());
    HWND found = nullptr;
    waitUntil(
        [&] {
        for (HWND box : visibleMessageBoxes(processId)) {
            std::string text = windowText(GetDlgItem(box, boxTextId));
            // Boxes whose text is still empty are skipped; a null filter accepts any text.
            if (!text.empty() && (!wanted || wanted(text))) {
                found = box;
                return true;
            }
        }
        return false;
        },
        time);
    if (!found)
        return std::nullopt;
    // The box fills in its text before it has drawn everything: read until the icon
    // settles on one of the known pictures (or the time is up).
    MessageBoxView view = readBox(found);
    // If the icon never settles, the last reading is returned after two seconds with its icon
    // unknown.
    waitUntil(
        [&] {
        view = readBox(found);
        return view.icon != BoxIcon::unknown;
        },
        milliseconds(2000));
    return view;
}

bool answer(HWND box, int button) {
    HWND control = GetDlgItem(box, button);
    // A disabled box or button cannot take a click, so the call fails instead of posting one.
    if (!control || !IsWindowEnabled(box) || !IsWindowEnabled(control))
        return false;
    PostMessageA(control, BM_CLICK, 0, 0);
    // True once the box is destroyed or hidden; false if it still shows when the wait ends.
    return waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

} // namespace flow
