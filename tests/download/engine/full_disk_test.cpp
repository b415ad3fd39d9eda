// A file system too small for the download: the output file is refused at creation, with
// no file left behind, as the failure message tells the user.
#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/engine/output_file.h"
#include "support/scripted_server.h"
#include "support/small_file_system_posix.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// The disk is 1 << 20 = 1048576 bytes; the tests ask for 4 and 3 times that, which cannot fit, and
// for a quarter, 262144 bytes, which can.
constexpr std::size_t fileSystemSize = 1 << 20;

TEST(FullDisk, OutputFileWithoutRoomIsRemovedAgain) {
    testsupport::SmallFileSystem disk(fileSystemSize);
    // When the small file system cannot be mounted here, the test is skipped rather than failed.
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    engine::OutputFile tooLarge;
    // This asks for 4194304 bytes on a 1048576-byte disk, so create must return false and leave
    // the object in the failed state.
    EXPECT_FALSE(tooLarge.create(disk.path() + "large.bin", 4 * fileSystemSize));
    EXPECT_EQ(tooLarge.state(), engine::OutputFile::State::failed);
    EXPECT_EQ(testsupport::listFolder(disk.path()), "");
    // what fits is still created at full size
    engine::OutputFile fits;
    ASSERT_TRUE(fits.create(disk.path() + "small.bin", fileSystemSize / 4));
    // "end" goes to 262141, the last three bytes, so reading it back also shows the file was
    // created at its whole size.
    EXPECT_TRUE(fits.write(fileSystemSize / 4 - 3, "end"));
    fits.close();
    std::string written = testsupport::readFile(disk.path() + "small.bin");
    ASSERT_EQ(written.size(), fileSystemSize / 4);
    EXPECT_EQ(written.substr(written.size() - 3), "end");
}

TEST(FullDisk, DownloadLargerThanTheDiskWritesNoFile) {
    testsupport::SmallFileSystem disk(fileSystemSize);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    testsupport::ScriptedServer server;
    ASSERT_TRUE(server.waitUntilReady());
    // The server offers 3145728 bytes, three times the disk, so the engine cannot create its
    // output file.
    server.serve("/video.mp4",
                 testsupport::fileReply(testsupport::patternBytes(3 * fileSystemSize)));
    enginetest::EventRecorder recorder;
    Download download;
    engine::setEngineTimings(download, enginetest::fastTimings());
    ASSERT_TRUE(addTask(download,
                        enginetest::programParam(server.url("/video.mp4"), disk.path(), recorder)));
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    ASSERT_TRUE(enginetest::waitUntilIdle(download));
    // arg4 of the end event carries the task outcome.
    EXPECT_EQ(recorder.end()->arg4, static_cast<std::int32_t>(TaskOutcome::incomplete));
    // The log must carry the engine's message for a file it could not create.
    EXPECT_TRUE(recorder.logged(
        "创建文件错误，超出最大支持下载长度或磁盘不可写或磁盘没有空间或同名文件已存在"))
        << recorder.logText();
    // As in the first test, no partial file is left on the disk.
    EXPECT_EQ(testsupport::listFolder(disk.path()), "");
}

} // namespace
