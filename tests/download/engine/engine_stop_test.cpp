/*
 * Checks how the download engine stops: destroyDownload during a transfer, while the caller is
 * still answering the file-exists question, with a newer task already in the slot, and when the
 * Download object is destroyed. It also checks that getSpeed hands out each received byte once,
 * and that queries racing the end of tasks still see exactly one end event per task. The helpers
 * script slow or stalled replies and poll the downloaded length. The fixture gives every test its
 * own folder.
 */
#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/engine/engine_test_base.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using enginetest::EventRecorder;
using enginetest::number;
using enginetest::RecordedEvent;
using testsupport::ReplyScript;
using testsupport::TempFolder;

// Outcome the end event reports in arg4 when a task stopped before its file was complete.
constexpr std::int32_t incomplete = static_cast<std::int32_t>(TaskOutcome::incomplete);

// Sends the file in 8192-byte pieces 10 ms apart, so a transfer lasts long enough to stop midway.
// For example, 3 MiB is 384 pieces, nearly four seconds.
ReplyScript slowFile(const std::string& content) {
    ReplyScript script = testsupport::fileReply(content);
    script.dripChunk = 8192;
    script.dripDelay = 10ms;
    return script;
}

// A reply that never comes, keeping the connection open until the task is stopped.
ReplyScript stalled() {
    ReplyScript script;
    script.stall = true;
    return script;
}

// Waits until the object has received at least bytes of file data.
bool waitForData(Download& download, std::int32_t bytes) {
    // Polls every 2 ms for up to 20 seconds, then reads once more, so a value reached right at the
    // deadline still counts.
    auto deadline = platform::Clock::now() + 20s;
    while (getDownloadedLength(download) < bytes && platform::Clock::now() < deadline)
        platform::sleepFor(2ms);
    return getDownloadedLength(download) >= bytes;
}

// How many bytes from the start of each entry match what the server sent.
std::int64_t matchingPrefixes(const std::string& written, const std::string& content, int entries) {
    // Splits the content into equal shares the way the engine splits connections, with the last
    // share taking the remainder. For 3145728 bytes and 5 entries the share is 629145, and the
    // last range runs to 3145728.
    std::int64_t share = static_cast<std::int64_t>(content.size()) / entries;
    std::int64_t total = 0;
    for (int i = 0; i < entries; ++i) {
        std::int64_t end =
            i + 1 < entries ? (i + 1) * share : static_cast<std::int64_t>(content.size());
        std::int64_t at = i * share;
        // Counts, from the start of each share, how far the written bytes agree with the content.
        // The first unwritten byte stops the count unless the pattern happens to match there.
        while (at < end && written[at] == content[at])
            ++at;
        total += at - i * share;
    }
    return total;
}

class EngineStop : public enginetest::EngineTest {
protected:
    // Builds the program's task parameters for a path on the scripted server, targeting the
    // fixture's folder.
    TaskParam paramFor(const std::string& target, const EventRecorder& recorder) {
        return enginetest::programParam(server.url(target), folder.path(), recorder);
    }

    TempFolder folder;
};

TEST_F(EngineStop, StopDuringTransferIsQuickAndReportsTheBytesWritten) {
    const std::string content = testsupport::patternBytes(3 * 1024 * 1024);
    server.serve("/big.bin", slowFile(content));
    EventRecorder recorder;
    ASSERT_TRUE(addTask(download, paramFor("/big.bin", recorder)));
    // The stop comes only after 200000 bytes have arrived, so the connections are mid-transfer.
    ASSERT_TRUE(waitForData(download, 200000));

    auto started = platform::Clock::now();
    destroyDownload(download);
    auto took = platform::Clock::now() - started;
    EXPECT_LT(took, 1000ms); // connections notice within a wait step

    EXPECT_FALSE(engine::holdsTask(download)); // emptied without waiting for event 4
    // Once stopped, the object reports nothing: zero length, zero speed and an empty path.
    EXPECT_EQ(getDownloadedLength(download), 0);
    EXPECT_EQ(getSpeed(download), 0);
    EXPECT_EQ(getLocalFilePath(download), "");

    // The end event still arrives later from the task thread, with the number of bytes actually
    // written in arg3.
    ASSERT_TRUE(recorder.waitForEnd());
    RecordedEvent end = *recorder.end();
    EXPECT_EQ(end.arg4, incomplete);
    std::string written = testsupport::readFile(folder.file("big.bin"));
    ASSERT_EQ(written.size(), content.size()); // full size, as mapped
    std::int64_t matching = matchingPrefixes(written, content, 5);
    // The file must hold at least the arg3 bytes claimed, and at most 64 more that match by
    // chance.
    EXPECT_GE(matching, end.arg3);
    EXPECT_LE(matching, end.arg3 + 64); // a zero byte may match by chance
    EXPECT_GT(end.arg3, 0);
    std::vector<RecordedEvent> events = recorder.events();
    EXPECT_EQ(events.back().type, number(DownloadEvent::taskEnded));
    // All five connections end normally, and a stop is never reported as a connection failure.
    EXPECT_EQ(recorder.eventsOf(DownloadEvent::connectionEnded).size(), 5u);
    EXPECT_TRUE(recorder.eventsOf(DownloadEvent::connectionFailed).empty());
}

TEST_F(EngineStop, StopWhileTheCallerDecidesOnAnExistingFile) {
    server.serve("/clip.mp4", testsupport::fileReply(testsupport::patternBytes(30000)));
    ASSERT_TRUE(testsupport::writeFile(folder.file("clip.mp4"), "old"));
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false;
    bool answer = false;
    EventRecorder recorder;
    // Signals asked, then blocks the question's thread until answer is set, so the test can stop
    // the task while the question is pending.
    recorder.answerFileExists([&](const RecordedEvent&) {
        std::unique_lock guard(lock);
        asked = true;
        changed.notify_all();
        changed.wait(guard, [&] { return answer; });
        return 0;
    });
    TaskParam param = paramFor("/clip.mp4", recorder);
    // The timing checks below expect destroyDownload to wait about this long for the busy
    // connection, between 190 ms and 2 s.
    param.stopWait = 200;
    ASSERT_TRUE(addTask(download, param));
    {
        std::unique_lock guard(lock);
        // Waits up to 20 s for the question to reach the callback before stopping the task.
        ASSERT_TRUE(changed.wait_for(guard, 20s, [&] { return asked; }));
    }
    auto started = platform::Clock::now();
    destroyDownload(download);
    auto took = platform::Clock::now() - started;
    EXPECT_GE(took, 190ms); // waited for the connection, at most stopWait
    EXPECT_LT(took, 2000ms);
    EXPECT_FALSE(recorder.waitForEnd(100ms)); // event 4 waits for the connection
    {
        std::lock_guard guard(lock);
        answer = true;
    }
    // Unblocks the callback. Its answer 0 (rename) comes after the stop, so the task ends
    // incomplete with nothing written.
    changed.notify_all();
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.end()->arg3, 0);
    EXPECT_EQ(recorder.end()->arg4, incomplete);
    EXPECT_EQ(testsupport::listFolder(folder.path()), "clip.mp4"); // no file after the stop
}

// A stopped task that ends after a new task was added must not empty the slot the new task now
// holds.
TEST_F(EngineStop, EndingTaskLeavesANewerTaskInTheSlot) {
    server.serve("/stall", stalled());
    EventRecorder first;
    ASSERT_TRUE(addTask(download, paramFor("/stall", first)));
    ASSERT_TRUE(server.waitForRequests(1));
    destroyDownload(download);
    EventRecorder second;
    ASSERT_TRUE(addTask(download, paramFor("/stall", second)));
    ASSERT_TRUE(first.waitForEnd());
    platform::sleepFor(50ms); // the first task has emptied what it could by now
    EXPECT_TRUE(engine::holdsTask(download));
    // The second task has produced events but has not ended.
    EXPECT_TRUE(second.events().size() >= 1 && second.end() == std::nullopt);
    destroyDownload(download);
    ASSERT_TRUE(second.waitForEnd());
    // The two end events name different tasks, so the slot really held a second one.
    EXPECT_NE(first.end()->task, second.end()->task);
}

// Destroying a Download with a running task stops that task, and its end event still follows with
// an incomplete outcome.
TEST_F(EngineStop, DestroyingTheObjectStopsItsTask) {
    server.serve("/stall", stalled());
    EventRecorder recorder;
    {
        Download local;
        ASSERT_TRUE(addTask(local, paramFor("/stall", recorder)));
        ASSERT_TRUE(server.waitForRequests(1));
    }
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.end()->arg4, incomplete);
}

// getSpeed returns the bytes received since the previous call. Summing every call, including one
// inside the end event and one after idle, must give exactly the file size.
TEST_F(EngineStop, GetSpeedHandsOutEveryByteOnce) {
    const std::string content = testsupport::patternBytes(400000);
    server.serve("/f.bin", slowFile(content));
    EventRecorder recorder;
    std::atomic<std::int64_t> atEnd{0};
    std::atomic<std::int64_t> lengthAtEnd{0};
    std::atomic<std::int64_t> totalAtEnd{0};
    recorder.onEvent([&](const RecordedEvent& event) {
        if (event.type == number(DownloadEvent::taskEnded)) {
            // Read on the task thread inside the end event. At that moment the object still
            // reports the full length and total.
            atEnd = getSpeed(download);
            lengthAtEnd = getDownloadedLength(download);
            totalAtEnd = getTotalLength(download);
        }
    });
    ASSERT_TRUE(addTask(download, paramFor("/f.bin", recorder)));
    std::int64_t collected = 0;
    // Polls every 3 ms until the end event has been recorded.
    while (!recorder.end()) {
        collected += getSpeed(download);
        platform::sleepFor(3ms);
    }
    ASSERT_TRUE(enginetest::waitUntilIdle(download));
    // One last call after idle collects any bytes left after the end event's own read.
    collected += getSpeed(download);
    EXPECT_EQ(collected + atEnd, 400000);
    EXPECT_EQ(lengthAtEnd, 400000);
    EXPECT_EQ(totalAtEnd, 400000);
}

// Another thread queries the object nonstop while tasks end, some of them stopped right after
// being added. Each task must still send exactly one end event.
TEST_F(EngineStop, QueriesAndStopsRaceTheEndOfTasks) {
    server.serve("/tiny.bin", testsupport::fileReply(testsupport::patternBytes(3000)));
    server.serve("/small.bin", testsupport::fileReply(testsupport::patternBytes(60000)));
    std::atomic<bool> done{false};
    std::thread asker([&] {
        while (!done) {
            getSpeed(download);
            getDownloadedLength(download);
            getLocalFilePath(download);
        }
    });
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        EventRecorder recorder;
        TempFolder target;
        // Alternates a 60000-byte file in even rounds with a 3000-byte one in odd rounds, so tasks
        // end at different moments.
        std::string path = round % 2 ? "/tiny.bin" : "/small.bin";
        ASSERT_TRUE(
            addTask(download, enginetest::programParam(server.url(path), target.path(), recorder)));
        // Rounds 0, 3, 6 and 9 stop the task straight away.
        if (round % 3 == 0)
            destroyDownload(download); // may come before, during or after the end
        ASSERT_TRUE(recorder.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        EXPECT_EQ(recorder.eventsOf(DownloadEvent::taskEnded).size(), 1u);
    }
    done = true;
    asker.join();
}

} // namespace
