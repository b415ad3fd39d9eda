// The running program's window as an accessibility tool sees it from another process.

#include "driver/app_process.h"
#include "driver/remote_status_bar.h"

#include "ui/resource_ids.h"
#include "ui/skin_win.h"
#include "window_design.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace ui::driver {
namespace {

// Reads the line height of the stock GUI font on a screen DC. The old object is selected back
// before the DC is released, and the height feeds the edit boxes' minimum height in the controls
// test.
int defaultGuiFontHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

// True only when every bit of style is set. A combined mask such as WS_CAPTION, which is itself
// two bits, counts only when all of its bits are present.
bool hasStyle(HWND window, LONG style) {
    return (GetWindowLongA(window, GWL_STYLE) & style) == style;
}

// Starts the program afresh for each test. The ASSERT in SetUp stops the test before its body runs
// when no window appears.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        app = AppProcess::start("swfdl.exe");
        ASSERT_TRUE(app) << "the window did not show";
    }
    std::unique_ptr<AppProcess> app;
};

TEST_F(Program, WindowHasItsSizePlaceFrameAndCaption) {
    HWND window = app->window();
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, design::outerWidth);
    EXPECT_EQ(r.bottom - r.top, design::outerHeight);
    // Centred on the whole primary display, not its work area.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - design::outerWidth) / 2);
    // Example: a 1024 by 768 screen and a 500 by 400 outer window put the left edge at 262 and the
    // top at 184.
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - design::outerHeight) / 2);

    EXPECT_TRUE(hasStyle(window, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_FALSE(hasStyle(window, WS_MAXIMIZEBOX)) << "no maximise box";
    EXPECT_FALSE(hasStyle(window, WS_THICKFRAME)) << "not resizable";
    // An app-window style and no owner are what give the window its own taskbar button.
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "own taskbar button";
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(windowText(window), "视频下载器");
    // Wine answers no handle-valued message (WM_GETICON, WM_GETFONT) across processes: the
    // window test checks those in-process, ProgramFile below the icon in the program file.
}

TEST_F(Program, ControlsHaveTheirClassPlaceTextAndState) {
    // Computed once for all rows from this process's default GUI font.
    const int minimumEditHeight = editBoxMinimumHeight(defaultGuiFontHeight());
    for (const design::DesignedControl& designed : design::controls) {
        SCOPED_TRACE(designed.name);
        HWND control = app->control(designed.name);
        ASSERT_TRUE(control);
        char className[64] = {};
        GetClassNameA(control, className, sizeof className);
        // Class names are compared without regard to case, as Windows itself treats them.
        EXPECT_EQ(lstrcmpiA(className, std::string(designed.className).c_str()), 0) << className;
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, designed.enabled);
        EXPECT_TRUE(IsWindowVisible(control));
        EXPECT_TRUE(hasStyle(control, WS_CLIPSIBLINGS));
        // Docked controls are placed by the status bar itself, so only their class, state and
        // visibility are checked here.
        if (designed.docked)
            continue; // StatusBarIsDockedWithItsEightParts
        int height = designed.height;
        // Edit boxes may be taller than designed: the expected height is the larger of the
        // designed height and the font-based minimum, so 20 and 23 give 23.
        if (designed.className == "Edit")
            height = std::max(height, minimumEditHeight);
        RECT place = placeInParent(control);
        EXPECT_EQ(place.left, designed.left);
        EXPECT_EQ(place.top, designed.top);
        EXPECT_EQ(place.right - place.left, designed.width);
        EXPECT_EQ(place.bottom - place.top, height);
        EXPECT_EQ(windowText(control), designed.text);
    }
}

TEST_F(Program, ControlsAreStackedInCreationOrder) {
    std::vector<std::string_view> expected;
    for (const design::DesignedControl& designed : design::controls)
        expected.push_back(designed.name);
    std::vector<std::string_view> stacked; // top first
    // GW_CHILD gives the topmost child and GW_HWNDNEXT walks down, so the list is built top first.
    for (HWND child = GetWindow(app->window(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // Each child is mapped back to its design name by looking up every designed name. A child
        // that is not in the design gets a placeholder, so the mismatch shows in the failure
        // message.
        auto designed = std::ranges::find_if(
            design::controls, [&](const auto& c) { return app->control(c.name) == child; });
        stacked.push_back(designed == design::controls.end() ? "(not in the design)"
                                                             : designed->name);
    }
    EXPECT_EQ(stacked, expected);
}

TEST_F(Program, CommandLineBoxLiesHiddenUnderTheShareLinkBox) {
    RECT link = placeInParent(app->control("编辑框_分享链接"));
    RECT hidden = placeInParent(app->control("编辑框_下载链接"));
    RECT both{};
    // The intersection equals the hidden box only when that box lies wholly inside the share-link
    // box.
    IntersectRect(&both, &link, &hidden);
    EXPECT_TRUE(EqualRect(&both, &hidden)) << "inside the share-link box";
}

TEST_F(Program, StatusBarIsDockedWithItsEightParts) {
    HWND bar = app->control("状态条1");
    ASSERT_TRUE(bar);
    RECT client{};
    GetClientRect(app->window(), &client);
    RECT place = placeInParent(bar);
    // Docked means flush with the left, right and bottom of the client area, with some positive
    // height.
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.right, client.right);
    EXPECT_EQ(place.bottom, client.bottom);
    EXPECT_GT(place.bottom - place.top, 0);
    EXPECT_FALSE(hasStyle(bar, SBARS_SIZEGRIP));

    std::vector<int> expectedEdges;
    for (const design::DesignedPart& part : design::statusParts)
        expectedEdges.push_back(part.rightEdge);
    // The edges are read through memory inside the program, since the message carries a pointer.
    EXPECT_EQ(statusPartEdges(app->process(), bar), expectedEdges);
    for (int part = 0; part < static_cast<int>(design::statusParts.size()); ++part) {
        SCOPED_TRACE(part);
        EXPECT_EQ(statusPartText(app->process(), bar, part), design::statusParts[part].text);
        DWORD_PTR length = 0;
        SendMessageTimeoutA(bar, SB_GETTEXTLENGTHA, part, 0, SMTO_NORMAL, 5000, &length);
        EXPECT_EQ(HIWORD(length), 0) << "normal sunken frame";
    }
}

TEST_F(Program, SkinIsOnForTheBoxesAndButtonsInTheBlueScheme) {
    for (const design::DesignedControl& designed : design::controls) {
        SCOPED_TRACE(designed.name);
        bool standard = designed.className == "Edit" || designed.className == "Button";
        // Only Edit and Button controls are taken over by the skin; every other designed control
        // must stay unskinned.
        EXPECT_EQ(hasXpStyle(app->control(designed.name)), standard);
    }
    // And it shows: the frame of a box that has neither the focus nor the mouse is drawn
    // in the blue scheme's light steel blue.
    SetCursorPos(0, 0);
    SetForegroundWindow(app->window());
    HWND box = app->control("编辑框_文件名");
    // The box must lack the focus, since a focused box draws its frame in another colour.
    ASSERT_NE(app->focus(), box);
    RedrawWindow(box, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    RECT r{};
    GetWindowRect(box, &r);
    const COLORREF lightSteelBlue = RGB(176, 196, 222);
    COLORREF frame = CLR_INVALID;
    // Drawing happens in the other process, so the screen pixel at the box's left edge, halfway
    // down, is read again until it matches or waitUntil gives up. frame keeps the last reading for
    // the failure message.
    EXPECT_TRUE(waitUntil([&] {
        HDC screen = GetDC(nullptr);
        frame = GetPixel(screen, r.left, (r.top + r.bottom) / 2);
        ReleaseDC(nullptr, screen);
        return frame == lightSteelBlue;
    })) << std::hex
        << "frame colour 0x" << frame;
}

TEST_F(Program, ProgressBarIsSegmentedFromZeroToHundredAtZero) {
    HWND bar = app->control("进度条1");
    ASSERT_TRUE(bar);
    // With TRUE the range message answers the low limit and with FALSE the high limit, so the
    // range is 0 to 100. The absence of PBS_SMOOTH means a segmented bar.
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_FALSE(hasStyle(bar, PBS_SMOOTH));
    EXPECT_FALSE(hasStyle(bar, PBS_VERTICAL));
}

//--- The program file's resources

#pragma pack(push, 2)
struct IconGroupEntry {
    // Packed to two bytes so each entry is 14 bytes, which is the layout of an icon group resource
    // as stored in the file.
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
struct IconGroupHeader {
    WORD reserved, type, count;
    // A one-element array standing for the count entries that follow the header in the resource
    // data.
    IconGroupEntry entries[1];
};
#pragma pack(pop)

class ProgramFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded as a data file and image resource, so none of the program's code runs; only its
        // resources are read.
        module = LoadLibraryExA(programPath().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_TRUE(module);
    }
    void TearDown() override {
        if (module)
            FreeLibrary(module);
    }
    // Returns a view into the loaded module's resource data, valid until TearDown frees the
    // module. The view is empty when the resource is not found.
    std::string_view resource(LPCSTR name, LPCSTR type) const {
        HRSRC found = FindResourceA(module, name, type);
        if (!found)
            return {};
        return {static_cast<const char*>(LockResource(LoadResource(module, found))),
                SizeofResource(module, found)};
    }
    HMODULE module = nullptr;
};

TEST_F(ProgramFile, IconHas16_32And48PixelImagesIn32BitColour) {
    // Type 14 is the icon group resource type.
    std::string_view group = resource(MAKEINTRESOURCEA(SWFDL_ICON_ID), MAKEINTRESOURCEA(14));
    ASSERT_GE(group.size(), sizeof(IconGroupHeader));
    auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    std::vector<int> sizes;
    for (int i = 0; i < header->count; ++i) {
        const IconGroupEntry& entry = header->entries[i];
        EXPECT_EQ(entry.bitCount, 32);
        EXPECT_EQ(entry.width, entry.height);
        sizes.push_back(entry.width);
    }
    // The sizes must appear in this order as stored in the group, each image square and 32 bits
    // per pixel.
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
}

TEST_F(ProgramFile, ManifestAsksForCommonControlsVersion6) {
    // Type 24 is the manifest resource type, and ID 1 is the manifest of a program file.
    std::string manifest(resource(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)));
    // A plain text search: the manifest must name the common controls assembly and version 6.
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
}

} // namespace
} // namespace ui::driver
