/*
 * Tests the task parameter record and the download object's queries. A default TaskParam has zero
 * flags, unset optional texts and empty callbacks. makeStartupTaskParam fills fixed start-up
 * numbers and texts, and setPerDownloadValues then overwrites a chosen few members and installs
 * the event routine. copyForEngine strips CR and LF from the texts without touching the caller's
 * record, and keeps an empty referer apart from an unset one.
 */
#include "download/download.h"
#include "download/task_param.h"

#include <gtest/gtest.h>

TEST(TaskParam, AllZeroRecordHasNoTextsAndNoRoutines) {
    TaskParam param;
    EXPECT_EQ(param.flags, 0);
    EXPECT_FALSE(param.address.has_value());
    EXPECT_FALSE(param.referer.has_value());
    EXPECT_FALSE(param.eventCallback);
    EXPECT_FALSE(param.logCallback);
}

TEST(TaskParam, StartupValuesLeaveLogEventProxyAndRefererUnset) {
    TaskParam p = makeStartupTaskParam();
    EXPECT_EQ(p.flags, 1);
    EXPECT_EQ(p.address, "");
    EXPECT_EQ(p.localTarget, "");
    EXPECT_EQ(p.userName, "anonymous");
    ASSERT_TRUE(p.password.has_value());
    // Only that the password contains an '@' is checked, not its whole text.
    EXPECT_NE(p.password->find('@'), std::string::npos);
    EXPECT_EQ(p.connectionCount, 1);
    EXPECT_EQ(p.speedLimit, 0);
    EXPECT_EQ(p.connectTimeout, 20000);
    EXPECT_EQ(p.sendTimeout, 20000);
    EXPECT_EQ(p.receiveTimeout, 20000);
    EXPECT_EQ(p.stopWait, 1000);
    EXPECT_EQ(p.receiveBlockSize, 20480);
    EXPECT_EQ(p.sendBlockSize, 1024);
    EXPECT_FALSE(p.logCallback);
    EXPECT_FALSE(p.eventCallback);
    EXPECT_EQ(p.uploadName, "");
    EXPECT_EQ(p.transferType, 1);
    EXPECT_EQ(p.imageExtensions, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
    // Six four-character extensions, six bars and ".rm" give 24 + 6 + 3 = 33, so no trailing
    // character was added.
    EXPECT_EQ(p.imageExtensions->size(), 33u);
    EXPECT_FALSE(p.proxy.has_value());
    EXPECT_FALSE(p.referer.has_value());
}

TEST(TaskParam, PerDownloadValuesOverwriteTheirMembersAndLeaveTheRestAtStartUp) {
    TaskParam p = makeStartupTaskParam();
    int calls = 0;
    // The routine counts its calls and returns the new count. The later call returning 1 shows the
    // installed callback reaches this routine, and that setPerDownloadValues never called it.
    setPerDownloadValues(p, [&](std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                std::int32_t) { return ++calls; });
    EXPECT_EQ(p.flags, 4096);
    EXPECT_EQ(p.connectionCount, 5);
    // stopWait and connectTimeout are not among the overwritten members and keep their start-up
    // values.
    EXPECT_EQ(p.stopWait, 1000);
    EXPECT_EQ(p.connectTimeout, 20000);
    EXPECT_EQ(p.sendTimeout, 5001);
    EXPECT_EQ(p.receiveTimeout, 10000);
    EXPECT_EQ(p.receiveBlockSize, 10240);
    ASSERT_TRUE(p.eventCallback);
    EXPECT_EQ(p.eventCallback(4, 0, 0, 0, 1), 1);
    // Everything else keeps its start-up value, the texts included.
    TaskParam startup = makeStartupTaskParam();
    EXPECT_EQ(p.address, startup.address);
    EXPECT_EQ(p.localTarget, startup.localTarget);
    EXPECT_EQ(p.userName, startup.userName);
    EXPECT_EQ(p.speedLimit, startup.speedLimit);
    EXPECT_EQ(p.sendBlockSize, startup.sendBlockSize);
    EXPECT_FALSE(p.logCallback);
    EXPECT_EQ(p.transferType, startup.transferType);
    EXPECT_EQ(p.imageExtensions, startup.imageExtensions);
    EXPECT_FALSE(p.proxy.has_value());
    EXPECT_FALSE(p.referer.has_value());
}

TEST(TaskParam, EngineCopyDropsLineBreaksButKeepsUnsetAndEmptyApart) {
    TaskParam p;
    // A CR LF pair, a lone CR and a lone LF, each inside the text, must all be removed.
    p.address = "http://h\r\nost/a\rb\n.mp4";
    p.localTarget = "C:\\dl\r\n\\";
    p.referer = "";
    TaskParam copy = copyForEngine(p);
    EXPECT_EQ(copy.address, "http://host/ab.mp4");
    EXPECT_EQ(copy.localTarget, "C:\\dl\\");
    // An empty referer stays set and empty after the copy, while the unset proxy stays unset.
    EXPECT_EQ(copy.referer, "");
    EXPECT_FALSE(copy.proxy.has_value());
    EXPECT_EQ(p.address, "http://h\r\nost/a\rb\n.mp4"); // the caller's record is untouched
}

TEST(Download, EmptyObjectAnswersQueriesWithZeroAndEmptyText) {
    // A default-constructed Download has no task behind it.
    Download download;
    EXPECT_EQ(getDownloadedLength(download), 0);
    EXPECT_EQ(getSpeed(download), 0);
    EXPECT_EQ(getTotalLength(download), 0);
    EXPECT_EQ(getLocalFilePath(download), "");
    destroyDownload(download); // nothing to stop
    // A second destroy must also be harmless.
    destroyDownload(download);
}
