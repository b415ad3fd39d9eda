// Downloads that fail: the window goes idle, says that the download failed and where its
// partial file is, and puts nothing under the typed name.

#include "flow/flow_fixture.h"

#include <vector>

namespace flow {
namespace {

using testsupport::fileReply;
using testsupport::patternBytes;

using FailedDownload = DownloadFlow;

TEST_F(FailedDownload, MissingVideoLeavesNoFileAndSaysSo) {
    // Nothing is served at the derived address: the server answers 404.
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("下载失败，没有写入任何文件", "下载失败", Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(box);
    expectIdle();
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_FALSE(server.requestsFor(derivedTarget("v")).empty());
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(FailedDownload, ConnectionsResetUntilTheRetriesRunOutKeepThePartialFileUnderItsOwnName) {
    SetEnvironmentVariableA("SWFDL_TEST_RETRY_BUDGET", "2");
    SetEnvironmentVariableA("SWFDL_TEST_RETRY_WAIT_MS", "50");
    testsupport::ReplyScript cut = fileReply(patternBytes(60000, 4));
    cut.resetAfterBodyBytes = 500; // too little for any part of the file, even with retries
    server.serve(derivedTarget("v"), cut);
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("下载未完成，已下载的部分保存在：" + folder.file("v.mp4"), "下载失败",
                             Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(box);
    expectIdle();
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_GT(server.requestsFor(derivedTarget("v")).size(), 1u) << "the engine tried again";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"v.mp4"}) << "nothing at 片名.mp4";
}

} // namespace
} // namespace flow
