// What the built window is made of, seen from inside the process (the driver test looks
// at the real program from outside).

#include "window_fixture.h"

#include "ui/caption.h"

#include <commctrl.h>

namespace ui::testing {
namespace {

// The stored caption must contain no zero byte and must not contain the readable title's bytes.
// Only windowCaption() turns it into the title the window shows.
TEST(Caption, IsStoredOnlyEncipheredWithoutZeroBytes) {
    std::string_view stored = storedCaption();
    EXPECT_EQ(stored.find('\0'), std::string_view::npos);
    EXPECT_EQ(stored.find(std::string_view("视频")), std::string_view::npos);
    EXPECT_EQ(windowCaption(), "视频下载器");
}

TEST(Layout, ControlIdsFollowTheCreationOrderAndNamesAreUnique) {
    // Ids start at editFileName and rise by one per row in layout order. Comparing addresses also
    // catches a duplicate name, because findControl would return the earlier row for it.
    int expected = static_cast<int>(ControlId::editFileName);
    for (const ControlRow& row : controlLayout()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(row.id), expected++);
        EXPECT_EQ(findControl(row.name), &row);
        EXPECT_EQ(&controlRow(row.id), &row);
    }
    // 14 rows: the 13 windowed controls of the design plus the timer.
    EXPECT_EQ(controlLayout().size(), 14u);
    EXPECT_EQ(findControl("不存在"), nullptr);
}

using BuiltWindow = WindowTest;

TEST_F(BuiltWindow, CreatedEventRunsOnceAfterTheControlsAndBeforeShowing) {
    bool visibleAtCreated = true;
    bool controlsAtCreated = false;
    WindowHandlers handlers;
    // The handler reaches the window through the fixture's member, which already holds the
    // MainWindow by the time load() runs the created handler.
    std::unique_ptr<MainWindow>* self = &window;
    handlers.created = [&, self] {
        ++createdEvents;
        auto main = static_cast<HWND>((*self)->handle());
        visibleAtCreated = IsWindowVisible(main);
        controlsAtCreated = GetDlgItem(main, static_cast<int>(ControlId::editDownloadLink));
        (*self)->setText(ControlId::editDownloadLink, "argument");
    };
    window = std::make_unique<MainWindow>(std::move(handlers));
    ASSERT_TRUE(window->load());
    EXPECT_EQ(createdEvents, 1);
    EXPECT_FALSE(visibleAtCreated);
    EXPECT_TRUE(controlsAtCreated);
    EXPECT_TRUE(IsWindowVisible(mainHandle()));
    EXPECT_EQ(controlText(control("编辑框_下载链接")), "argument");
    // A second load() on an already-built window fails instead of building it again.
    EXPECT_FALSE(window->load()) << "built once";
}

TEST_F(BuiltWindow, EachButtonRunsItsOwnHandlerAndSetTextRunsNone) {
    openWindow();
    for (const char* name : {"按钮_选择目录", "按钮_开始下载", "按钮_打开目录"}) {
        SCOPED_TRACE(name);
        clicks.clear();
        // BM_CLICK presses the button as a user would. Exactly one handler must run, and it must
        // be the one for the pressed button's id.
        SendMessageA(control(name), BM_CLICK, 0, 0);
        EXPECT_EQ(clicks, std::vector<ControlId>{findControl(name)->id});
    }
    clicks.clear();
    // Changing an edit's or a button's text programmatically must not be mistaken for a click.
    window->setText(ControlId::editShareLink, "http://a/b.swf");
    window->setText(ControlId::buttonStartDownload, "开始下载");
    EXPECT_TRUE(clicks.empty());
}

TEST_F(BuiltWindow, EveryControlUsesTheDefaultGuiFont) {
    openWindow();
    auto font = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const ControlRow& row : controlLayout()) {
        // The timer has no window, so it has no font to check.
        if (row.kind == ControlKind::timer)
            continue;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SendMessageA(control(row.id), WM_GETFONT, 0, 0), font);
    }
}

TEST_F(BuiltWindow, ButtonFaceBackgroundAndWhiteDisabledBox) {
    openWindow();
    // The class brush holds the system colour index plus one, which is the Win32 convention for
    // class backgrounds.
    EXPECT_EQ(GetClassLongPtrA(mainHandle(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    HDC dc = GetDC(mainHandle());
    // The point (4, 4) lies outside every control, because the design's controls start at left 8
    // and top 13.
    COLORREF empty = GetPixel(dc, 4, 4);
    ReleaseDC(mainHandle(), dc);
    EXPECT_EQ(empty, GetSysColor(COLOR_BTNFACE));

    HWND savePath = control("编辑框_保存路径");
    RECT client;
    GetClientRect(savePath, &client);
    // The box is repainted immediately so the pixel read below reflects how the disabled edit is
    // actually drawn: white, not the grey button face.
    RedrawWindow(savePath, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    dc = GetDC(savePath);
    COLORREF behindText = GetPixel(dc, client.right - 3, client.bottom / 2);
    ReleaseDC(savePath, dc);
    EXPECT_EQ(behindText, GetSysColor(COLOR_WINDOW));
}

TEST_F(BuiltWindow, TitleAndIconsAreSet) {
    openWindow();
    EXPECT_EQ(controlText(mainHandle()), "视频下载器");
    EXPECT_NE(SendMessageA(mainHandle(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(mainHandle(), WM_GETICON, ICON_SMALL, 0), 0);
}

} // namespace
} // namespace ui::testing
