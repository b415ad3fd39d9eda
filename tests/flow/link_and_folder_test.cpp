// Preparing a download: the share link's check with its messages, and the save folder
// picked in the shell's folder browser.

#include "flow/flow_fixture.h"
#include "flow/folder_browser.h"

#include "driver/user_input.h"

#include <vector>

namespace flow {
namespace {

using ui::driver::waitUntil;
using ui::driver::windowText;

// Text the save-path box holds while no folder has been chosen; a test that finds it there knows
// no choice was taken.
constexpr const char* savePathHint = "请点右侧按钮选择您要保存的路径";

using LinkAndFolder = DownloadFlow;

TEST_F(LinkAndFolder, RejectedLinkGetsItsMessageThenTheFocusGoesBackToTheLinkBox) {
    // One rejected link: what is typed, and the text, caption and icon its box must show.
    struct Case {
        std::string link;
        std::string text;
        std::string caption;
        BoxIcon icon;
    };
    // Only the empty link gets the information icon and its own caption; each malformed link gets
    // the same text with no icon.
    const Case cases[] = {
        {"",                                     "请先输入网址",                      "请先输入网址", BoxIcon::information},
        {"https://v.example.com/player.swf?x=1", "网址错误，请输入swf分享链接", "网址错误",
         BoxIcon::none                                                                                                                },
        {"httpss://v.example.com/player.swf",    "网址错误，请输入swf分享链接", "网址错误",
         BoxIcon::none                                                                                                                },
        {"   ",                                  "网址错误，请输入swf分享链接", "网址错误",       BoxIcon::none       },
        {" http://v.example.com/player.swf",     "网址错误，请输入swf分享链接", "网址错误",
         BoxIcon::none                                                                                                                },
    };
    ASSERT_TRUE(startProgram());
    // All cases run in one program, so each case also shows that the box before it left the window
    // usable.
    for (const Case& c : cases) {
        SCOPED_TRACE("link \"" + c.link + "\"");
        ASSERT_TRUE(typeInto("编辑框_分享链接", c.link));
        // Typing the name moves the focus off the link box, so the later focus check shows that
        // the program moves it back.
        ASSERT_TRUE(typeInto("编辑框_文件名", "片名")); // the focus is elsewhere now
        ASSERT_TRUE(click("按钮_选择目录"));
        HWND box = expectMessage(c.text, c.caption, Buttons::ok, c.icon);
        ASSERT_TRUE(box);
        EXPECT_FALSE(IsWindowEnabled(app->window())) << "the box holds the window";
        // Zero wait: the browser must not be showing at the moment the box is up.
        EXPECT_FALSE(FolderBrowser::waitFor(*app, milliseconds(0))) << "no folder browser";
        EXPECT_EQ(GetAncestor(app->focus(), GA_ROOT), box)
            << "the focus moves after the box closes";
        ASSERT_TRUE(answer(box, IDOK));
        // The focus returns to the link box only after the box has been answered.
        EXPECT_TRUE(waitUntil([&] { return app->focus() == control("编辑框_分享链接"); }));
        EXPECT_EQ(windowText(control("编辑框_保存路径")), savePathHint);
        // Waits a while after the box closes, so a browser that opens late still fails the case.
        EXPECT_FALSE(FolderBrowser::waitFor(*app, milliseconds(200)));
    }
}

TEST_F(LinkAndFolder, HttpsLinkWithTrailingBlanksOpensTheFolderBrowser) {
    ASSERT_TRUE(startProgram());
    // The link carries trailing characters after ".swf", and the check must still accept it.
    ASSERT_TRUE(typeInto("编辑框_分享链接", "https://v.example.com/player.swf \xA1\xA1"));
    ASSERT_TRUE(click("按钮_选择目录"));
    std::optional<FolderBrowser> browser = FolderBrowser::waitFor(*app);
    ASSERT_TRUE(browser) << "the link passed the check";
    // Cancel must neither bring up a message nor fill in the save path.
    ASSERT_TRUE(browser->press(IDCANCEL));
    EXPECT_TRUE(staysWithoutMessage());
    EXPECT_EQ(windowText(control("编辑框_保存路径")), savePathHint);
}

TEST_F(LinkAndFolder, BrowserStartsAtTheDesktopListsFoldersOnlyAndItsChoiceFillsTheBox) {
    // A subfolder and a file in the test folder, so the check can show that the browser lists only
    // the folder.
    ASSERT_TRUE(CreateDirectoryA(folder.file("子目录").c_str(), nullptr));
    ASSERT_TRUE(writeWholeFile(folder.file("说明.txt"), "not a folder"));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(typeInto("编辑框_分享链接", playerLink("v")));
    ASSERT_TRUE(click("按钮_选择目录"));
    std::optional<FolderBrowser> browser = FolderBrowser::waitFor(*app);
    ASSERT_TRUE(browser);

    std::vector<std::string> statics = browser->staticTexts();
    EXPECT_NE(std::find(statics.begin(), statics.end(), "请选择您要保存的位置"), statics.end());
    // The browser is owned by the main window and disables it, unlike the message boxes, which
    // expectMessage checks have no owner.
    EXPECT_EQ(GetWindow(browser->dialog(), GW_OWNER), app->window());
    EXPECT_FALSE(IsWindowEnabled(app->window())) << "the browser holds the window";
    EXPECT_EQ(browser->label(browser->root()), "桌面");
    HTREEITEM item = browser->folderOnDriveC({folder.name()});
    ASSERT_TRUE(item);
    EXPECT_EQ(browser->childLabels(item), std::vector<std::string>{"子目录"}) << "no files";

    ASSERT_TRUE(browser->select(item));
    ASSERT_TRUE(browser->press(IDOK));
    // The box takes the chosen path only after the dialog has gone, so this polls instead of
    // reading once.
    EXPECT_TRUE(waitUntil([&] { return windowText(control("编辑框_保存路径")) == folder.path(); }))
        << windowText(control("编辑框_保存路径"));
    EXPECT_TRUE(IsWindowEnabled(app->window()));
    EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == app->window(); }))
        << "the window is in front again";
    EXPECT_TRUE(staysWithoutMessage());
}

TEST_F(LinkAndFolder, CancelAFolderWithoutPathOrARejectedLinkKeepsTheEarlierChoice) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(typeInto("编辑框_分享链接", playerLink("v")));
    ASSERT_TRUE(chooseTestFolder());

    // First step: cancel keeps the path chosen before.
    ASSERT_TRUE(click("按钮_选择目录"));
    std::optional<FolderBrowser> browser = FolderBrowser::waitFor(*app);
    ASSERT_TRUE(browser);
    ASSERT_TRUE(browser->press(IDCANCEL));
    EXPECT_EQ(windowText(control("编辑框_保存路径")), folder.path()) << "after cancel";

    ASSERT_TRUE(click("按钮_选择目录"));
    browser = FolderBrowser::waitFor(*app);
    ASSERT_TRUE(browser);
    // Second step: choosing the computer node, which is no folder, must leave the box unchanged
    // and bring up no message.
    HTREEITEM computer = browser->child(browser->root(), "我的电脑");
    ASSERT_TRUE(computer);
    ASSERT_TRUE(browser->select(computer));
    ASSERT_TRUE(browser->press(IDOK));
    EXPECT_TRUE(staysWithoutMessage());
    EXPECT_EQ(windowText(control("编辑框_保存路径")), folder.path()) << "after the computer";

    // Third step: a link the check rejects also leaves the chosen path in place.
    ASSERT_TRUE(typeInto("编辑框_分享链接", "http://v.example.com/player.swf?x=1"));
    ASSERT_TRUE(click("按钮_选择目录"));
    HWND box = expectMessage("网址错误，请输入swf分享链接", "网址错误", Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(box);
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_EQ(windowText(control("编辑框_保存路径")), folder.path()) << "after a rejected link";
}

} // namespace
} // namespace flow
