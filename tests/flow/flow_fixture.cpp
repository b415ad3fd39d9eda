/*
 * Carries out the fixture's user steps against the running program. Each helper finds a control by
 * name through app, acts on it by focus, typed keys or posted clicks, then polls with waitUntil
 * until the window shows the expected result. SetUp points the program at the scripted server's
 * probe page and clears the retry overrides, so a test must set its own environment after SetUp
 * and before startProgram. prepareDownload enters the link, the folder and the name in that order.
 * expectMessage, progress and expectIdle read back what the window shows for the tests' checks.
 */
#include "flow/flow_fixture.h"

#include "driver/remote_status_bar.h"
#include "driver/user_input.h"
#include "flow/folder_browser.h"

#include <commctrl.h>

namespace flow {
namespace {

using ui::driver::waitUntil;
using ui::driver::windowText;

// Code page used to turn the tests' narrow strings into the wide characters that typeText sends;
// windowText later compares the control against the same narrow string.
constexpr UINT gbkCodePage = 936;

// Converts in two passes: the first call, given no buffer, returns the wide length, and the second
// fills a string of exactly that size. An empty text gives length 0 and an empty string.
std::wstring wideOf(const std::string& text) {
    int length =
        MultiByteToWideChar(gbkCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(gbkCodePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

} // namespace

void DownloadFlow::SetUp() {
    ASSERT_TRUE(server.waitUntilReady());
    server.serve("/probe", testsupport::fileReply("<html>online</html>"));
    SetEnvironmentVariableA("SWFDL_PROBE_URL", server.url("/probe").c_str());
    // Unset here so that a value set by an earlier test in this process does not reach this test's
    // program.
    SetEnvironmentVariableA("SWFDL_TEST_RETRY_BUDGET", nullptr);
    SetEnvironmentVariableA("SWFDL_TEST_RETRY_WAIT_MS", nullptr);
    ASSERT_TRUE(pathExists(folder.path()));
}

bool DownloadFlow::startProgram() {
    app = AppProcess::start("swfdl.exe");
    if (!app)
        return false;
    SetForegroundWindow(app->window());
    return true;
}

std::string DownloadFlow::playerLink(std::string_view video) const {
    return server.url("/player/e/1/" + std::string(video) + ".swf");
}

// Example: video "v" gives "/player/e/6/v.mp4", the path the server is told to answer for, while
// playerLink("v") ends in "/player/e/1/v.swf".
std::string DownloadFlow::derivedTarget(std::string_view video) {
    return "/player/e/6/" + std::string(video) + ".mp4";
}

bool DownloadFlow::typeInto(std::string_view box, const std::string& text) {
    HWND control = app->control(box);
    SetForegroundWindow(app->window());
    // A click into a box that has the focus already could land after the selection below
    // and undo it, so only a box without the focus is clicked. Wine sometimes drops the
    // first click after a message box has gone; like a user, the driver clicks again.
    for (int attempt = 0; attempt < 5 && app->focus() != control; ++attempt) {
        ui::driver::clickOn(control);
        waitUntil([&] { return app->focus() == control; }, milliseconds(400));
    }
    // After five tries without the focus nothing is typed, so the keys cannot land in another
    // control.
    if (app->focus() != control)
        return false;
    SendMessageA(control, EM_SETSEL, 0, -1); // what a drag over the text would select
    // Typing nothing would leave the selection in place, so an empty text is made by deleting the
    // selection instead.
    if (text.empty())
        ui::driver::pressKey(VK_DELETE);
    else
        ui::driver::typeText(wideOf(text));
    // Succeeds only once the control reads back exactly the narrow text, so a conversion or typing
    // slip shows here as false.
    return waitUntil([&] { return windowText(control) == text; });
}

bool DownloadFlow::click(std::string_view button) {
    HWND control = app->control(button);
    // The main window is checked too: while a message box or the folder browser holds it, the
    // window is disabled, and no user could click there.
    if (!control || !IsWindowEnabled(app->window()) || !IsWindowEnabled(control))
        return false;
    // Posted, not sent, so the call returns while the program handles the click; the click may
    // open a modal box that would block a sent message.
    PostMessageA(control, BM_CLICK, 0, 0);
    return true;
}

bool DownloadFlow::chooseTestFolder() {
    if (!click("按钮_选择目录"))
        return false;
    std::optional<FolderBrowser> browser = FolderBrowser::waitFor(*app);
    if (!browser)
        return false;
    HTREEITEM item = browser->folderOnDriveC({folder.name()});
    if (!item || !browser->select(item) || !browser->press(IDOK))
        return false;
    // The browser closing is not enough: the edit box must show the folder's path before a later
    // step types into another box.
    return waitUntil([&] { return windowText(control("编辑框_保存路径")) == folder.path(); });
}

bool DownloadFlow::prepareDownload(std::string_view video, const std::string& name) {
    // Short-circuits: once a step fails, the later steps are not tried and the result is false.
    return typeInto("编辑框_分享链接", playerLink(video)) && chooseTestFolder() &&
           typeInto("编辑框_文件名", name);
}

HWND DownloadFlow::expectMessage(const std::string& text, const std::string& caption,
                                 Buttons buttons, BoxIcon icon) {
    std::optional<MessageBoxView> box =
        waitForMessageBox(*app, [&](const std::string& shown) { return shown == text; });
    // On a miss, the text of each visible box of the process goes into the failure message, so the
    // log shows what appeared instead.
    if (!box) {
        std::string shown;
        for (HWND other : visibleMessageBoxes(GetProcessId(app->process())))
            shown += " \"" + windowText(GetDlgItem(other, 0xFFFF)) + "\"";
        ADD_FAILURE() << "no message box with the text " << text << "; boxes shown:" << shown;
        return nullptr;
    }
    EXPECT_EQ(box->caption, caption) << text;
    EXPECT_EQ(box->ok, buttons == Buttons::ok) << text;
    EXPECT_EQ(box->yes, buttons == Buttons::yesNo) << text;
    EXPECT_EQ(box->no, buttons == Buttons::yesNo) << text;
    EXPECT_FALSE(box->cancel) << text;
    EXPECT_FALSE(box->owned) << text;
    EXPECT_EQ(iconName(box->icon), std::string(iconName(icon))) << text;
    return box->box;
}

ProgressView DownloadFlow::progress() const {
    HWND bar = control("状态条1");
    // Status parts are read from the program's process; a part that gives no answer reads as "<no
    // answer>", which never equals an expected value.
    auto part = [&](int number) {
        return ui::driver::statusPartText(app->process(), bar, number).value_or("<no answer>");
    };
    ProgressView view;
    view.totalSize = part(1);
    view.downloaded = part(3);
    view.speed = part(5);
    view.percent = part(7);
    view.bar = static_cast<int>(SendMessageA(control("进度条1"), PBM_GETPOS, 0, 0));
    view.startEnabled = IsWindowEnabled(control("按钮_开始下载")) != FALSE;
    return view;
}

void DownloadFlow::expectIdle() const {
    ProgressView view = progress();
    EXPECT_TRUE(view.startEnabled);
    EXPECT_EQ(view.totalSize, "");
    EXPECT_EQ(view.downloaded, "");
    EXPECT_EQ(view.speed, "");
    EXPECT_EQ(view.percent, "");
    EXPECT_EQ(view.bar, 0);
}

// True when the wait for a visible box runs out; a box appearing at any moment within time makes
// it false.
bool DownloadFlow::staysWithoutMessage(milliseconds time) const {
    const DWORD processId = GetProcessId(app->process());
    return !waitUntil([&] { return !visibleMessageBoxes(processId).empty(); }, time);
}

} // namespace flow
