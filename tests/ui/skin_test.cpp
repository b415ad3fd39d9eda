// The XP-look skin: which windows it takes over and what it draws.

#include "window_fixture.h"

#include "ui/skin_palette.h"
#include "ui/skin_win.h"

#include <commctrl.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <thread>

namespace ui {

// Lets gtest print an Rgb as rgb(r,g,b) when a colour comparison fails. The channels are widened
// to int so they print as numbers rather than characters.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ")";
}

namespace testing {
namespace {

// One control to create, and whether the skin should take it over once switched on.
struct Sample {
    const char* className;
    DWORD style;
    DWORD extendedStyle;
    bool skinned;
};

// Owner-drawn buttons, static text, progress bars, status bars and list boxes stay unskinned;
// every other row is taken over.
const Sample samples[] = {
    {"Button",         BS_PUSHBUTTON,      0,                true },
    {"Button",         BS_DEFPUSHBUTTON,   0,                true },
    {"Button",         BS_AUTOCHECKBOX,    0,                true },
    {"Button",         BS_AUTO3STATE,      0,                true },
    {"Button",         BS_AUTORADIOBUTTON, 0,                true },
    {"Button",         BS_GROUPBOX,        0,                true },
    {"Button",         BS_OWNERDRAW,       0,                false},
    {"Edit",           ES_AUTOHSCROLL,     WS_EX_CLIENTEDGE, true },
    {"ComboBox",       CBS_DROPDOWNLIST,   0,                true },
    {"ComboBox",       CBS_DROPDOWN,       0,                true },
    {UPDOWN_CLASSA,    0,                  0,                true },
    {"Static",         SS_LEFT,            0,                false},
    {PROGRESS_CLASSA,  0,                  0,                false},
    {STATUSCLASSNAMEA, 0,                  0,                false},
    {"ListBox",        0,                  WS_EX_CLIENTEDGE, false},
};

// Creates one child per sample in table order, 20 pixels high and 22 apart at x 500, so index i of
// the result matches samples[i].
std::vector<HWND> createSamples(HWND parent) {
    std::vector<HWND> created;
    int top = 0;
    for (const Sample& s : samples) {
        created.push_back(CreateWindowExA(s.extendedStyle, s.className, "样本",
                                          WS_CHILD | WS_VISIBLE | s.style, 500, top, 80, 20, parent,
                                          nullptr, GetModuleHandleA(nullptr), nullptr));
        top += 22;
    }
    return created;
}

// Expects each sample to be skinned only when the skin is on and its row says skinned. A null
// window fails that row.
void expectSkinned(const std::vector<HWND>& created, bool skinOn) {
    for (size_t i = 0; i < created.size(); ++i) {
        SCOPED_TRACE(std::string(samples[i].className) + " style " +
                     std::to_string(samples[i].style));
        ASSERT_TRUE(created[i]);
        EXPECT_EQ(hasXpStyle(created[i]), skinOn && samples[i].skinned);
    }
}

Rgb pixelOf(HWND window, int x, int y) {
    // Redraws the frame and client area synchronously first, so the pixel shows the current state.
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    // A window DC, so coordinates count from the outer top-left corner including the border:
    // column 0 is the frame.
    HDC dc = GetWindowDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

int middleRow(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    // Half the outer height, relative to the window: a 21-pixel-high window gives row 10.
    return (r.bottom - r.top) / 2;
}

// Finds a visible message box of this process and hands its button `id` to act().
template <class Act> void answerMessageBox(int id, Act act) {
    HWND box = nullptr;
    // Looks afresh on each call; the callback stops at the first visible "#32770" window of this
    // process.
    auto found = [&] {
        box = nullptr;
        EnumWindows(
            [](HWND w, LPARAM out) WINAPI -> BOOL {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                char className[16] = {};
                GetClassNameA(w, className, sizeof className);
                if (pid != GetCurrentProcessId() || lstrcmpA(className, "#32770") != 0 ||
                    !IsWindowVisible(w))
                    return TRUE;
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&box));
        return box != nullptr;
    };
    auto end = Clock::now() + milliseconds(5000);
    while (!found() && Clock::now() < end)
        Sleep(20);
    // If no box appears within five seconds, act is never called and the caller's flag keeps its
    // default.
    if (!box)
        return;
    // act runs before the click, so it can inspect the live box and its button.
    act(box, GetDlgItem(box, id));
    PostMessageA(GetDlgItem(box, id), BM_CLICK, 0, 0);
}

class XpSkin : public WindowTest {
protected:
    // Scheme 0 switches the skin off, so later tests start unskinned.
    void TearDown() override {
        applyXpStyle(0);
        WindowTest::TearDown();
    }
};

TEST_F(XpSkin, TakesOverTheStandardControlsThatExist) {
    openWindow();
    std::vector<HWND> created = createSamples(mainHandle());
    expectSkinned(created, false);
    applyXpStyle(1);
    // Samples created before the skin was switched on are taken over as well.
    expectSkinned(created, true);
    for (const ControlRow& row : controlLayout()) {
        // Timer rows are skipped; of the rest, only edit boxes and buttons are expected to be
        // skinned.
        if (row.kind == ControlKind::timer)
            continue;
        SCOPED_TRACE(row.name);
        bool standard = row.kind == ControlKind::editBox || row.kind == ControlKind::button;
        EXPECT_EQ(hasXpStyle(control(row.id)), standard);
    }
}

TEST_F(XpSkin, TakesOverControlsCreatedLaterUntilSwitchedOff) {
    openWindow();
    applyXpStyle(1);
    std::vector<HWND> later = createSamples(mainHandle());
    expectSkinned(later, true);
    applyXpStyle(0);
    // Switching off releases the windows the skin had taken over, and windows created afterwards
    // stay unskinned.
    expectSkinned(later, false);
    EXPECT_FALSE(hasXpStyle(control("编辑框_分享链接")));
    expectSkinned(createSamples(mainHandle()), false);
}

TEST_F(XpSkin, SchemesOneToThreeSwitchOnAndOtherValuesOff) {
    openWindow();
    HWND button = control("按钮_开始下载");
    for (int scheme : {1, 2, 3, 0, 4, -1, 2}) {
        SCOPED_TRACE(scheme);
        applyXpStyle(scheme);
        // Only schemes 1 to 3 switch the skin on; 0, 4 and -1 switch it off, and the final 2 shows
        // it can be switched on again.
        bool on = scheme >= 1 && scheme <= 3;
        EXPECT_EQ(hasXpStyle(button), on);
        HWND later = CreateWindowExA(0, "Button", "b", WS_CHILD | BS_PUSHBUTTON, 0, 0, 10, 10,
                                     mainHandle(), nullptr, nullptr, nullptr);
        EXPECT_EQ(hasXpStyle(later), on);
        DestroyWindow(later);
    }
}

TEST_F(XpSkin, LeavesWindowsOfOtherThreadsAlone) {
    openWindow();
    // Handshake: 1 once before exists, 2 once the skin is on, 3 once after exists, 4 when the
    // other thread may clean up.
    std::atomic<int> stage = 0;
    HWND before = nullptr;
    HWND after = nullptr;
    // The host and its children are made and destroyed on the other thread, since a window can be
    // destroyed only by the thread that created it.
    std::thread other([&] {
        HWND host = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                    nullptr, nullptr);
        before = CreateWindowExA(0, "Button", "b", WS_CHILD | BS_PUSHBUTTON, 0, 0, 10, 10, host,
                                 nullptr, nullptr, nullptr);
        stage = 1;
        while (stage != 2)
            Sleep(5);
        after = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD, 0, 0, 10, 10, host, nullptr,
                                nullptr, nullptr);
        stage = 3;
        while (stage != 4)
            Sleep(5);
        DestroyWindow(host);
    });
    while (stage != 1)
        Sleep(5);
    applyXpStyle(1);
    stage = 2;
    while (stage != 3)
        Sleep(5);
    // Neither the button made before switching on nor the edit box made after is taken over, while
    // this thread's button is.
    EXPECT_FALSE(hasXpStyle(before));
    EXPECT_FALSE(hasXpStyle(after));
    EXPECT_TRUE(hasXpStyle(control("按钮_开始下载")));
    stage = 4;
    other.join();
}

TEST_F(XpSkin, TakesOverTheButtonsOfThisThreadsMessageBoxesOnly) {
    openWindow();
    applyXpStyle(1);
    bool ownBoxSkinned = false;
    std::thread watcher(
        [&] { answerMessageBox(IDOK, [&](HWND, HWND ok) { ownBoxSkinned = hasXpStyle(ok); }); });
    showMessageBox("正文", "标题", MessageButtons::ok, MessageIcon::information);
    watcher.join();
    EXPECT_TRUE(ownBoxSkinned);

    // Starts true, so a box that is never found fails the check.
    bool otherBoxSkinned = true;
    std::thread worker(
        [] { showMessageBox("正文", "标题", MessageButtons::ok, MessageIcon::none); });
    answerMessageBox(IDOK, [&](HWND, HWND ok) { otherBoxSkinned = hasXpStyle(ok); });
    worker.join();
    EXPECT_FALSE(otherBoxSkinned);
}

TEST_F(XpSkin, EditFramesShowTheSchemeColour) {
    openWindow();
    HWND name = control("编辑框_文件名");
    HWND link = control("编辑框_分享链接");
    // The share-link box has the focus after opening, so its frame uses the focused colour while
    // the other box uses the normal one.
    ASSERT_EQ(GetFocus(), link);
    const Rgb lightSteelBlue{176, 196, 222};
    for (int scheme : {1, 2, 3}) {
        SCOPED_TRACE(scheme);
        applyXpStyle(scheme);
        SkinPalette palette = *paletteForScheme(scheme);
        EXPECT_EQ(pixelOf(name, 0, middleRow(name)), palette.editFrame);
        EXPECT_EQ(pixelOf(link, 0, middleRow(link)), palette.editFrameFocused);
        EXPECT_NE(palette.editFrameFocused, palette.editFrame);
    }
    // Scheme 1's normal edit frame is light steel blue.
    EXPECT_EQ(paletteForScheme(1)->editFrame, lightSteelBlue);
    applyXpStyle(0);
    // With the skin off, the frame is no longer drawn in that colour.
    EXPECT_NE(pixelOf(name, 0, middleRow(name)), lightSteelBlue);
}

TEST_F(XpSkin, PushButtonsShowHotFocusedPressedAndDisabledStates) {
    openWindow();
    applyXpStyle(1);
    const SkinPalette palette = *paletteForScheme(1);
    HWND button = control("按钮_开始下载");
    const int row = middleRow(button);
    // Column 0 is the border, column 1 the ring that shows hover and focus, and column 3 the face.
    EXPECT_EQ(pixelOf(button, 0, row), palette.buttonBorder);
    Rgb face = pixelOf(button, 1, row);
    EXPECT_NE(face, palette.hotOuter);
    EXPECT_NE(face, palette.focusOuter);

    // Sent directly, so hover appears without moving the real mouse; WM_MOUSELEAVE then restores
    // the resting face.
    SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(pixelOf(button, 1, row), palette.hotOuter);
    SendMessageA(button, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(pixelOf(button, 1, row), face);

    SetFocus(button);
    EXPECT_EQ(pixelOf(button, 1, row), palette.focusOuter);
    Rgb raisedFace = pixelOf(button, 3, row);
    // In the pressed state the face changes and the focus ring is hidden; the state is released
    // afterwards.
    SendMessageA(button, BM_SETSTATE, TRUE, 0);
    EXPECT_NE(pixelOf(button, 3, row), raisedFace) << "pressed face";
    EXPECT_NE(pixelOf(button, 1, row), palette.focusOuter) << "no ring while pressed";
    SendMessageA(button, BM_SETSTATE, FALSE, 0);

    // A disabled button draws its border in the disabled colour. The button is enabled again
    // afterwards.
    EnableWindow(button, FALSE);
    EXPECT_EQ(pixelOf(button, 0, row), palette.disabledBorder);
    EnableWindow(button, TRUE);
}

} // namespace
} // namespace testing
} // namespace ui
