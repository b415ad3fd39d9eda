// Closing the window while a download runs: the exit routine runs, the program ends
// normally and the partly written file stays where the engine wrote it.

#include "flow/flow_fixture.h"

#include "driver/exit_log.h"
#include "driver/user_input.h"

#include <vector>

namespace flow {
namespace {

using namespace std::chrono_literals;
using testsupport::fileReply;
using testsupport::patternBytes;
using ui::driver::waitUntil;

using Shutdown = DownloadFlow;

TEST_F(Shutdown, EscDuringADownloadEndsWithExitCodeZeroAndKeepsThePartialFile) {
    // A MiB that would take half a minute.
    testsupport::ReplyScript slow = fileReply(patternBytes(1048576, 5));
    slow.dripChunk = 4096;
    slow.dripDelay = 500ms;
    server.serve(derivedTarget("v"), slow);
    ui::driver::ExitLog exitLog;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    ASSERT_TRUE(waitUntil(
        [&] {
        ProgressView view = progress();
        return view.totalSize == "1Mb" && !view.downloaded.empty();
        },
        10s))
        << "the download runs";

    SetForegroundWindow(app->window());
    ASSERT_TRUE(waitUntil([&] { return GetAncestor(app->focus(), GA_ROOT) == app->window(); }));
    ui::driver::pressKey(VK_ESCAPE);
    EXPECT_EQ(app->waitForExit(10000ms), 0u) << "a normal end, no crash";
    EXPECT_EQ(exitLog.text(), "onProgramExit\n") << "the exit routine ran";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"v.mp4"});
    std::optional<std::string> partial = readWholeFile(folder.file("v.mp4"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->size(), 1048576u) << "the engine's file, made at its full size";
}

} // namespace
} // namespace flow
