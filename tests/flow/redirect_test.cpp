// The video address moves elsewhere: every redirect status the web uses today is followed
// by the window as by the tool.

#include "flow/flow_fixture.h"

namespace flow {
namespace {

using testsupport::fileReply;
using testsupport::patternBytes;

using Redirects = DownloadFlow;

TEST_F(Redirects, PermanentRedirectOfTheVideoAddressIsFollowed) {
    const std::string video = patternBytes(30000, 2);
    server.serve(derivedTarget("v"), testsupport::redirectReply(308, server.url("/moved/v.mp4")));
    server.serve("/moved/v.mp4", fileReply(video));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    ASSERT_TRUE(answer(box, IDOK));
    std::optional<std::string> saved = readWholeFile(folder.file("片名.mp4"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(*saved == video);
}

} // namespace
} // namespace flow
