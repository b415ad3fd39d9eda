// The start button's checks, in their order: the save folder, the file name, the
// connection. Each failure starts nothing and leaves the window idle.

#include "flow/flow_fixture.h"
#include "flow/folder_browser.h"

namespace flow {
namespace {

using namespace std::chrono_literals;
using testsupport::fileReply;
using testsupport::patternBytes;
using ui::driver::waitUntil;
using ui::driver::windowText;

using StartChecks = DownloadFlow;

// The first click, with no link, gets the link message; the second, with a link, opens the folder
// browser, and choosing a folder only fills the path box.
TEST_F(StartChecks, WithoutAFolderTheButtonChecksTheLinkAndChoosesAFolderButStartsNothing) {
    server.serve(derivedTarget("v"), fileReply(patternBytes(4096)));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(typeInto("编辑框_文件名", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("请先输入网址", "请先输入网址", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_TRUE(waitUntil([&] { return app->focus() == control("编辑框_分享链接"); }));

    ASSERT_TRUE(typeInto("编辑框_分享链接", playerLink("v")));
    ASSERT_TRUE(click("按钮_开始下载"));
    std::optional<FolderBrowser> browser = FolderBrowser::waitFor(*app);
    ASSERT_TRUE(browser);
    HTREEITEM item = browser->folderOnDriveC({folder.name()});
    // The && stops at the first false, so select and press run only when the folder item was
    // found.
    ASSERT_TRUE(item && browser->select(item) && browser->press(IDOK));
    EXPECT_TRUE(waitUntil([&] { return windowText(control("编辑框_保存路径")) == folder.path(); }));

    // Long enough that a progress tick or an end message would have shown if a download had
    // started.
    EXPECT_TRUE(staysWithoutMessage(1200ms)) << "a tick or an end would have come by now";
    expectIdle();
    // Not even the connection probe went out, so the folder choice comes before the connection
    // check.
    EXPECT_TRUE(server.requests().empty()) << "neither the probe nor the video was asked for";
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(StartChecks, EmptyFileNameIsAskedForThenTheFocusGoesToTheNameBox) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(typeInto("编辑框_分享链接", playerLink("v")));
    ASSERT_TRUE(chooseTestFolder());
    // Typing into the link box moves the focus off the name box, so the later focus check shows
    // the program moved it there.
    ASSERT_TRUE(typeInto("编辑框_分享链接", playerLink("v"))); // the focus away from the name
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("请输入文件名！", "文件命名", Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(box);
    // Unlike the engine's file-exists question, this box disables the main window while it shows.
    EXPECT_FALSE(IsWindowEnabled(app->window()));
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_TRUE(waitUntil([&] { return app->focus() == control("编辑框_文件名"); }));
    expectIdle();
    EXPECT_TRUE(server.requests().empty()) << "the connection is not tested";
}

TEST_F(StartChecks, NoConnectionIsReportedAndNothingStarts) {
    // The probe variable points at a loopback port with nothing listening, and it is set before
    // the program starts.
    const std::string closedPort = std::to_string(testsupport::unusedPort());
    SetEnvironmentVariableA("SWFDL_PROBE_URL", ("http://127.0.0.1:" + closedPort + "/").c_str());
    server.serve(derivedTarget("v"), fileReply(patternBytes(4096)));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("当前网络无法下载或无网络", "网络错误", Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(box);
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_TRUE(staysWithoutMessage(1200ms));
    expectIdle();
    // The probe failed at the closed port, so the test server saw no request at all.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(folder.entries().empty());
}

} // namespace
} // namespace flow
