// What getFailures tells about a task: the latest failure while it runs, and at its end the
// one it ended on.

#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/http/log_level.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using enginetest::EventRecorder;
using enginetest::RecordedEvent;
using testsupport::ReplyScript;

// Fixture that runs one task per test and captures getFailures at the moment the task-ended event
// arrives, so a test can compare what was reported during the run with what the task ended on.
class EngineFailure : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp stops here if the server never becomes ready, so no test body runs against a
        // server that is not listening.
        ASSERT_TRUE(server.waitUntilReady());
        // The timings are set before any task is added, so they apply to every task a test starts.
        engine::setEngineTimings(download, enginetest::fastTimings());
        // Read on the task thread while event 4 is delivered: the task is still the object's.
        recorder.onEvent([this](const RecordedEvent& event) {
            // Only the task-ended event matters here; every other event returns without taking the
            // lock.
            if (event.type != static_cast<std::int32_t>(DownloadEvent::taskEnded))
                return;
            // The lock guards atEnd, which is written here on the task thread and read on the test
            // thread by fetch and by the stop test.
            std::lock_guard guard(lock);
            atEnd = getFailures(download);
        });
    }
    void TearDown() override {
        // Destroying the download ends any task a test left running, and waitUntilIdle checks that
        // it was released before the server, folder and recorder members are destroyed after
        // TearDown.
        destroyDownload(download);
        EXPECT_TRUE(enginetest::waitUntilIdle(download));
    }

    // EXPECT is used instead of ASSERT because ASSERT cannot return from a function that returns a
    // value; a failed add still returns the empty atEnd.
    DownloadFailures fetch(const std::string& target) {
        EXPECT_TRUE(addTask(download,
                            enginetest::programParam(server.url(target), folder.path(), recorder)));
        EXPECT_TRUE(recorder.waitForEnd()) << recorder.logText();
        EXPECT_TRUE(enginetest::waitUntilIdle(download));
        // Taking the same lock as the handler orders this read after the handler's write on the
        // task thread.
        std::lock_guard guard(lock);
        return atEnd;
    }

    testsupport::ScriptedServer server;
    testsupport::TempFolder folder;
    EventRecorder recorder;
    Download download;
    std::mutex lock;
    // Failures as read when the task ended; it stays empty if no end event was handled.
    DownloadFailures atEnd;
};

TEST_F(EngineFailure, ARefusingStatusEndsTheTaskWithTheStatusAndItsPhrase) {
    server.serve("/missing.mp4", testsupport::statusReply(404));
    const DownloadFailures failures = fetch("/missing.mp4");
    EXPECT_EQ(failures.ending, (Failure{FailureKind::refusedStatus, 404, "Not Found"}));
    EXPECT_EQ(failures.last, failures.ending);
    EXPECT_EQ(failureReason(failures.ending), "出现错误：服务器返回 404 Not Found");
    EXPECT_TRUE(recorder.logged("出现错误")) << recorder.logText();
}

// The first reply closes after 1000 of 50000 body bytes and the second serves the whole file, so
// the task completes: the cut stays the latest failure while ending stays empty.
TEST_F(EngineFailure, AMendedCutStaysTheLatestFailureButEndsNothing) {
    const std::string content = testsupport::patternBytes(50000);
    ReplyScript cut = testsupport::fileReply(content);
    cut.closeAfterBodyBytes = 1000;
    server.serveSequence("/f.bin", {cut, testsupport::fileReply(content)});
    const DownloadFailures failures = fetch("/f.bin");
    EXPECT_EQ(recorder.end()->arg4, static_cast<std::int32_t>(TaskOutcome::complete));
    EXPECT_EQ(failures.last, Failure{FailureKind::serverClosed});
    EXPECT_FALSE(failures.ending);
}

TEST_F(EngineFailure, AStopIsNoFailureOfTheTransfer) {
    ReplyScript stall;
    stall.stall = true;
    server.serve("/stall.mp4", stall);
    ASSERT_TRUE(addTask(
        download, enginetest::programParam(server.url("/stall.mp4"), folder.path(), recorder)));
    // Waiting for the request means the connection is open and stalled when last is read, so an
    // empty last shows the stall by itself records no failure.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(getFailures(download).last);
    destroyDownload(download);
    ASSERT_TRUE(recorder.waitForEnd());
    // A stop logs nothing at error level.
    for (const auto& line : recorder.logs())
        EXPECT_NE(line.level, static_cast<std::int32_t>(http::LogLevel::error)) << line.message;
    // The object lets go of the task at once; when event 4 came before it did, the task
    // ended on the stop.
    std::lock_guard guard(lock);
    if (atEnd.ending) {
        EXPECT_EQ(atEnd.ending.kind, FailureKind::stopped);
    }
    EXPECT_FALSE(atEnd.last);
}

// A Download to which no task was ever added reports neither failure.
TEST_F(EngineFailure, AnEmptyObjectHasNone) {
    const DownloadFailures failures = getFailures(download);
    EXPECT_FALSE(failures.last);
    EXPECT_FALSE(failures.ending);
}

} // namespace
