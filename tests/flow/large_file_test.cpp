// A file past 4 GiB in the 64-bit window: the status bar shows its whole size, not the
// 2 GiB - 1 that the size event's argument can carry.

#include "flow/flow_fixture.h"

#include "driver/user_input.h"
#include "platform/file_system.h"

#include <cstdint>
#include <string>

namespace flow {
namespace {

using namespace std::chrono_literals;
using ui::driver::waitUntil;

using LargeFile = DownloadFlow;

TEST_F(LargeFile, SizePastFourGiBShowsWholeInTheStatusBar) {
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "the 32-bit program refuses files of 2 GiB and more";
    constexpr std::int64_t size = std::int64_t{5} << 30;
    // The first reply gives the size and 100 KiB, then every request waits: the download
    // stays at that point while the window is looked at.
    testsupport::ReplyScript start;
    start.rawReply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                     std::string(102400, 'x');
    testsupport::ReplyScript hold;
    hold.stall = true;
    server.serveSequence(derivedTarget("v"), {start, hold});
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    ProgressView view;
    EXPECT_TRUE(waitUntil(
        [&] {
        view = progress();
        return !view.totalSize.empty() && view.downloaded == "100KB" && !view.percent.empty();
        },
        20s))
        << view.totalSize << " " << view.downloaded << " " << view.percent;
    EXPECT_EQ(view.totalSize, "5120Mb");
    EXPECT_EQ(view.percent, "0%");

    SetForegroundWindow(app->window());
    ASSERT_TRUE(waitUntil([&] { return GetAncestor(app->focus(), GA_ROOT) == app->window(); }));
    ui::driver::pressKey(VK_ESCAPE);
    EXPECT_EQ(app->waitForExit(10000ms), 0u);
    EXPECT_EQ(platform::fileSize(folder.file("v.mp4")), size)
        << "the engine's file, made at its full size";
}

} // namespace
} // namespace flow
