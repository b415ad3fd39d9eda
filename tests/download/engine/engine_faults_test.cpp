/*
 * Checks how the download engine handles bad input and faulty servers: refused statuses, missing
 * or oversized lengths, addresses it cannot fetch, cut connections, used-up retry budgets and
 * refused connections. Each check reads the outcome from the recorded events, the log lines, the
 * requests the scripted server saw and the file left in the folder. A test scripts the server's
 * replies, changes options or timings on the shared download object, then adds a task. Cases in a
 * loop each get their own EventRecorder and wait for both the end event and the engine going idle
 * before the next add, because the object refuses a second task while one runs.
 */
#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/engine/engine_test_base.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/tls.h"
#include "support/process_time.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;
using enginetest::EventRecorder;
using enginetest::number;
using enginetest::RecordedEvent;
using testsupport::RecordedRequest;
using testsupport::ReplyScript;
using testsupport::ScriptedServer;
using testsupport::TempFolder;

// Task outcomes as the int32 the end event carries in arg4.
constexpr std::int32_t complete = static_cast<std::int32_t>(TaskOutcome::complete);
constexpr std::int32_t incomplete = static_cast<std::int32_t>(TaskOutcome::incomplete);

// Adds a folder and a recorder to EngineTest, whose server, download, options and timings the
// tests use.
class EngineFaults : public enginetest::EngineTest {
protected:
    TaskParam paramFor(const std::string& target) {
        return enginetest::programParam(server.url(target), folder.path(), recorder);
    }
    // ASSERT works here because the helper returns void; a failed add or a missing end stops the
    // test at once.
    void fetch(const TaskParam& param) {
        ASSERT_TRUE(addTask(download, param));
        ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
    }
    // Event types in the order they arrived, for comparing whole sequences.
    std::vector<std::int32_t> eventTypes() const {
        std::vector<std::int32_t> types;
        for (const RecordedEvent& event : recorder.events())
            types.push_back(event.type);
        return types;
    }
    // Counts lines whose message equals the text exactly, so repeated retry and connect messages
    // can be counted rather than just found.
    int logCount(std::string_view message) const {
        int count = 0;
        for (const auto& line : recorder.logs())
            count += line.message == message ? 1 : 0;
        return count;
    }

    TempFolder folder;
    EventRecorder recorder;
};

// With the 32-bit build's limit, as the 32-bit program runs: sizes from 2 GiB on are refused.
TEST_F(EngineFaults, FirstReplyFailuresEndTheTaskWithoutFile) {
    // 0x7FFFFFFF is the largest signed 32-bit value, so the twoGiB case's length 2147483648 is one
    // byte past the limit.
    options.limits.largestFileSize = 0x7FFFFFFF;
    engine::setDownloadOptions(download, options);
    // With no Content-Length the size stays unknown, and the case expects -1 as the end size.
    ReplyScript noLength = testsupport::fileReply("abc");
    noLength.sendContentLength = false;
    ReplyScript twoGiB;
    twoGiB.rawReply = "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n";
    ReplyScript fourGiB;
    // 4294967301 is 2^32 + 5, so this case fails if the length is cut to 32 bits, where it would
    // read as 5 and pass the limit.
    fourGiB.rawReply = "HTTP/1.1 200 OK\r\nContent-Length: 4294967301\r\n\r\n";
    struct Case {
        std::string target;
        ReplyScript script;
        std::int32_t endSize;
        std::string message;
    } cases[] = {
        {"/missing.mp4",  testsupport::statusReply(404), 0,  "出现错误"                              },
        {"/nolength.mp4", noLength,                      -1, "无法获得文件大小"                  },
        {"/huge.mp4",     twoGiB,                        0,  "文件大小超出最大支持下载长度"},
        {"/huger.mp4",    fourGiB,                       0,  "文件大小超出最大支持下载长度"},
    };
    // Each case gets a new recorder so its events are counted apart, and waits for idle because
    // the next add would be refused while this task runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        server.serve(c.target, c.script);
        EventRecorder one;
        ASSERT_TRUE(
            addTask(download, enginetest::programParam(server.url(c.target), folder.path(), one)));
        ASSERT_TRUE(one.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        std::vector<std::int32_t> types;
        for (const RecordedEvent& event : one.events())
            types.push_back(event.type);
        // No size event sits between the failure and the end: every case is refused on the first
        // reply.
        EXPECT_EQ(types,
                  enginetest::numbers({DownloadEvent::connectionStarted,
                                       DownloadEvent::connectionFailed, DownloadEvent::taskEnded}));
        // The end size is 0 for the refused status and the oversized lengths, and -1 where no
        // length came.
        EXPECT_EQ(one.end()->arg3, c.endSize);
        EXPECT_EQ(one.end()->arg4, incomplete);
        // The failed connection took no body bytes.
        EXPECT_EQ(one.eventsOf(DownloadEvent::connectionFailed).at(0).arg3, 0);
        EXPECT_TRUE(one.logged(c.message)) << one.logText();
    }
    // Not one case leaves a file behind.
    EXPECT_EQ(testsupport::listFolder(folder.path()), "");
}

TEST_F(EngineFaults, SizesAboveTheLimitAreRefusedBeforeAnyFileIsCreated) {
    // With a limit of 30000 the cases show the limit is inclusive: 29999 and 30000 are taken,
    // 30001 and 1000000 refused.
    options.limits.largestFileSize = 30000;
    engine::setDownloadOptions(download, options);
    struct Case {
        std::size_t size;
        bool taken;
    } cases[] = {
        {29999,   true },
        {30000,   true },
        {30001,   false},
        {1000000, false}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string name = "f" + std::to_string(c.size) + ".bin";
        const std::string content = testsupport::patternBytes(c.size);
        server.serve("/" + name, testsupport::fileReply(content));
        EventRecorder one;
        ASSERT_TRUE(addTask(download,
                            enginetest::programParam(server.url("/" + name), folder.path(), one)));
        ASSERT_TRUE(one.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        EXPECT_EQ(one.end()->arg4, c.taken ? complete : incomplete);
        EXPECT_EQ(one.logged("文件大小超出最大支持下载长度"), !c.taken) << one.logText();
        // A refused size never gets a size event, so refusal happens before the size is announced
        // and before a file is made.
        EXPECT_EQ(one.eventsOf(DownloadEvent::sizeKnown).size(), c.taken ? 1u : 0u);
        if (c.taken)
            EXPECT_EQ(testsupport::fileDifference(folder.file(name), content), "");
        else
            EXPECT_FALSE(testsupport::fileExists(folder.file(name)));
    }
}

// A 64-bit build takes a size past 2^32: the file is created at that size, the ranges start
// past 2^31 and 2^32, and the engine holds the whole size while the size event's argument
// stops at the 32-bit limit.
TEST_F(EngineFaults, SizesPastFourGiBAreTakenWhereTheBuildAllowsThem) {
    // 6 GiB plus 5 bytes is 6442450949, past both 2^31 and 2^32.
    constexpr std::int64_t size = (std::int64_t{6} << 30) + 5;
    // On a 32-bit build the limit must be the signed 32-bit maximum and the rest of the test is
    // skipped.
    if (sizeof(void*) < 8) {
        EXPECT_EQ(engine::largestFileSize, 0x7FFFFFFF);
        GTEST_SKIP() << "a 32-bit build refuses it";
    }
    EXPECT_EQ(engine::largestFileSize, std::numeric_limits<std::int64_t>::max());
    ReplyScript start;
    // The first reply announces the full size but carries only three body bytes.
    start.rawReply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\nabc";
    ReplyScript hold;
    hold.stall = true; // every range request, the first connection's again from byte 3, waits
    // The first request gets start; every later request gets hold, which never answers.
    server.serveSequence("/huge.bin", {start, hold});
    ASSERT_TRUE(addTask(download, paramFor("/huge.bin")));
    ASSERT_TRUE(recorder.waitForEvent(DownloadEvent::sizeKnown)) << recorder.logText();
    EXPECT_EQ(getTotalLength(download), size);
    // The event's argument is capped at 0x7FFFFFFF while getTotalLength returns the full 64-bit
    // size.
    EXPECT_EQ(recorder.eventsOf(DownloadEvent::sizeKnown).at(0).arg3, 0x7FFFFFFF);
    // The file is created at its full size before any of the stalled ranges deliver data.
    EXPECT_EQ(platform::fileSize(folder.file("huge.bin")), size);
    // Six requests: the first plain one and five ranged ones.
    ASSERT_TRUE(server.waitForRequests(6)) << recorder.logText();
    std::vector<std::int64_t> starts;
    for (const RecordedRequest& request : server.requestsFor("/huge.bin"))
        starts.push_back(request.rangeStart.value_or(-1));
    std::sort(starts.begin(), starts.end());
    // Five entries of size / 5 = 1288490189 bytes; the first connection's data stopped at 3.
    EXPECT_EQ(starts,
              (std::vector<std::int64_t>{-1, 3, 1288490189, 2576980378, 3865470567, 5153960756}));
    EXPECT_EQ(getDownloadedLength(download), 3);
    // Destroying the download stops the stalled connections; the end reports the three bytes and
    // an incomplete outcome.
    destroyDownload(download);
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.end()->arg3, 3);
    EXPECT_EQ(recorder.end()->arg4, incomplete);
}

TEST_F(EngineFaults, AddressesThatCannotBeFetched) {
    // Each of these is refused by addTask itself, so the object takes no task.
    for (const char* address :
         {"", "http://host-without-path", "https://", "http:///x", "nonsense"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(addTask(download, enginetest::programParam(address, folder.path(), recorder)));
        EXPECT_FALSE(engine::holdsTask(download));
    }
    // https: both builds speak TLS (OpenSSL in the tool, Schannel in the window).
    EventRecorder secure;
    // The https address points at an unused port; only whether addTask accepts it is checked, then
    // the task is destroyed.
    const bool taken = addTask(
        download, enginetest::programParam(
                      "https://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/f.bin",
                      folder.path(), secure));
    EXPECT_TRUE(taken);
    EXPECT_TRUE(platform::tlsAvailable());
    // Waiting for idle after destroying lets the ftp task below be accepted instead of refused as
    // a second task.
    if (taken) {
        destroyDownload(download);
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
    }
    // Recognised but not spoken: the task fails at once, no connection is opened.
    fetch(enginetest::programParam("ftp://127.0.0.1:" + std::to_string(server.port()) + "/f.bin",
                                   folder.path(), recorder));
    EXPECT_EQ(eventTypes(),
              enginetest::numbers({DownloadEvent::connectionStarted,
                                   DownloadEvent::connectionFailed, DownloadEvent::taskEnded}));
    EXPECT_EQ(recorder.end()->arg4, incomplete);
    EXPECT_TRUE(recorder.logged("暂时不支持的下载协议"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EngineFaults, SecondTaskIsRefusedWhileOneRuns) {
    ReplyScript slow = testsupport::fileReply(testsupport::patternBytes(50000));
    // The 200 ms delay keeps the first task running while the second add is tried; later requests
    // get the plain file.
    slow.delayBeforeReply = 200ms;
    server.serveSequence("/slow.bin", {slow, testsupport::fileReply(*slow.body)});
    ASSERT_TRUE(addTask(download, paramFor("/slow.bin")));
    EventRecorder other;
    EXPECT_FALSE(
        addTask(download, enginetest::programParam(server.url("/slow.bin"), folder.path(), other)));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(enginetest::waitUntilIdle(download));
    // The refused add delivered nothing to its recorder.
    EXPECT_TRUE(other.events().empty());
    EXPECT_EQ(recorder.end()->arg4, complete);
    // Once the first task ended and the engine is idle, a new task with a different local target
    // is taken.
    EXPECT_TRUE(addTask(download, enginetest::programParam(server.url("/slow.bin"),
                                                           folder.file("again.bin"), other)));
    EXPECT_TRUE(other.waitForEnd());
}

TEST_F(EngineFaults, MissingFolderFailsTheFileCreation) {
    server.serve("/f.bin", testsupport::fileReply(testsupport::patternBytes(30000)));
    TaskParam param = paramFor("/f.bin");
    // Puts the target inside a folder that does not exist, so creating the file fails after the
    // size became known.
    param.localTarget = folder.file("no-such-folder") + folder.path().back();
    fetch(param);
    EXPECT_EQ(eventTypes(),
              enginetest::numbers({DownloadEvent::connectionStarted,
                                   DownloadEvent::connectionFailed, DownloadEvent::taskEnded}));
    // The size 30000 was known at the end, yet no size event was sent before the failure.
    EXPECT_EQ(recorder.end()->arg3, 30000);
    EXPECT_EQ(recorder.end()->arg4, incomplete);
    EXPECT_TRUE(recorder.logged(
        "创建文件错误，超出最大支持下载长度或磁盘不可写或磁盘没有空间或同名文件已存在"));
}

TEST_F(EngineFaults, ServerThatFailsRangesStillDeliversTheWholeFile) {
    const std::string content = testsupport::patternBytes(100000);
    ReplyScript ignoring = testsupport::fileReply(content);
    // Three ways of failing ranges: a 200 with the whole file, a 206 claiming the whole file for
    // every range, and a 500 to any ranged request; the plain first request always gets the file.
    ignoring.honourRange = false;
    ReplyScript wrongRange = testsupport::fileReply(content);
    wrongRange.contentRange = "bytes 0-99999/100000";
    struct Case {
        std::string target;
        testsupport::Handler handler;
        std::string message;
    } cases[] =
        {
            {"/ignoring.bin", [=](const RecordedRequest&, int) { return ignoring; },   "出现错误"                            },
            {"/wrong.bin",    [=](const RecordedRequest&, int) { return wrongRange; }, "出现错误"                            },
            {"/status.bin",
             [=](const RecordedRequest& request,          int) {
        return request.rangeStart ? testsupport::statusReply(500) : testsupport::fileReply(content);
             },                        "暂时不支持的返回, 返回号[500]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        server.on(c.target, c.handler);
        EventRecorder one;
        ASSERT_TRUE(
            addTask(download, enginetest::programParam(server.url(c.target), folder.path(), one)));
        ASSERT_TRUE(one.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        EXPECT_EQ(testsupport::fileDifference(folder.file(c.target.substr(1)), content), "");
        EXPECT_EQ(one.end()->arg3, 100000);
        EXPECT_EQ(one.end()->arg4, complete);
        // The first request delivers all 100000 bytes; each of the other four connections asks a
        // range, fails once and moves on, giving four failures, four move-ons and five requests.
        EXPECT_EQ(one.eventsOf(DownloadEvent::connectionFailed).size(), 4u);
        EXPECT_EQ(one.eventsOf(DownloadEvent::rangeMovedOn).size(), 4u); // the first reads on
        EXPECT_EQ(server.requestsFor(c.target).size(), 5u) << one.logText();
        int errors = 0;
        for (const auto& line : one.logs())
            errors += line.message == c.message ? 1 : 0;
        // Each of the four failed ranges logs the case's message once.
        EXPECT_EQ(errors, 4) << one.logText();
    }
}

// Serves content, cutting the connection for the range that starts at cutStart the first
// time it is asked for; how it is cut is up to the script's fault.
testsupport::Handler cutOnce(const std::string& content, std::int64_t cutStart, ReplyScript fault) {
    // The flag is shared by every copy of the handler, and exchange lets only the first request
    // for cutStart get the fault even when requests arrive on several threads.
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [=](const RecordedRequest& request, int) {
        if (request.rangeStart == cutStart && !done->exchange(true))
            return fault;
        return testsupport::fileReply(content);
    };
}

TEST_F(EngineFaults, CutConnectionsAskAgainFromThePositionReached) {
    const std::string content = testsupport::patternBytes(100000);
    // 100000 bytes in five entries of 20000 puts the third entry at 40000.
    const std::int64_t entry = 40000; // the third of five entries
    ReplyScript reset = testsupport::fileReply(content);
    reset.resetAfterBodyBytes = 5000;
    ReplyScript closed = testsupport::fileReply(content);
    closed.closeAfterBodyBytes = 7000;
    ReplyScript silent = testsupport::fileReply(content);
    silent.dripChunk = 3000;
    // The silent script sends 3000 bytes and then waits 60 s, far past the 300 ms receive timeout
    // set below.
    silent.dripDelay = 60s;
    struct Case {
        std::string target;
        ReplyScript fault;
        std::int64_t sentBeforeCut;
        std::vector<std::string> messages; // any of them
    } cases[] = {
        {"/reset.bin",  reset,  5000, {"远程主机强迫关闭了一个现有的连接。", "有错误发生"}},
        {"/closed.bin", closed, 7000, {"有错误发生"}                                                       },
        {"/silent.bin", silent, 3000, {"接收数据超时"}                                                    },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        server.on(c.target, cutOnce(content, entry, c.fault));
        EventRecorder one;
        TaskParam param = enginetest::programParam(server.url(c.target), folder.path(), one);
        // The silent case depends on this timeout to end its stalled read.
        param.receiveTimeout = 300;
        ASSERT_TRUE(addTask(download, param));
        ASSERT_TRUE(one.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        EXPECT_EQ(testsupport::fileDifference(folder.file(c.target.substr(1)), content), "");
        EXPECT_EQ(one.end()->arg4, complete);
        std::vector<std::int64_t> resumed;
        // A resumed request starts strictly inside the third entry, between 40000 and 60000;
        // exactly one is expected.
        for (const auto& request : server.requestsFor(c.target))
            if (request.rangeStart && *request.rangeStart > entry &&
                *request.rangeStart < entry + 20000)
                resumed.push_back(*request.rangeStart);
        ASSERT_EQ(resumed.size(), 1u) << one.logText();
        // Only an upper bound holds for the reset case, since a reset can discard bytes the server
        // already sent.
        EXPECT_LE(resumed[0], entry + c.sentBeforeCut);
        if (!c.target.starts_with("/reset")) {
            EXPECT_EQ(resumed[0], entry + c.sentBeforeCut);
        }
        bool explained = false;
        for (const std::string& message : c.messages)
            explained = explained || one.logged(message);
        EXPECT_TRUE(explained) << one.logText();
        EXPECT_TRUE(one.logged("等待0秒后重试"));
        // A cut that a retry recovers raises no connection-failed event.
        EXPECT_TRUE(one.eventsOf(DownloadEvent::connectionFailed).empty());
    }
}

TEST_F(EngineFaults, UsedUpRetryBudgetEndsTheConnectionInFailure) {
    // A budget of 2 allows the first request and two retries, three requests in all.
    options.retry.budget = 2;
    engine::setDownloadOptions(download, options);
    const std::string content = testsupport::patternBytes(10000);
    ReplyScript cutBody = testsupport::fileReply(content);
    cutBody.closeAfterBodyBytes = 4000;
    ReplyScript cutHeader;
    cutHeader.rawReply = "HTTP/1.1 20";
    // The plain first request gets 4000 of 10000 bytes before the close; each retry asks a range
    // and gets a reply cut inside its status line, so every retry fails.
    server.on("/f.bin", [=](const RecordedRequest& request, int) {
        return request.rangeStart ? cutHeader : cutBody;
    });
    fetch(paramFor("/f.bin"));
    EXPECT_EQ(server.requestsFor("/f.bin").size(), 3u); // the first request and two retries
    auto failed = recorder.eventsOf(DownloadEvent::connectionFailed);
    ASSERT_EQ(failed.size(), 1u);
    // The failed event's arg3 is the 4000 bytes the connection took before it gave up.
    EXPECT_EQ(failed[0].arg3, 4000);
    EXPECT_EQ(recorder.end()->arg3, 10000);
    EXPECT_EQ(recorder.end()->arg4, incomplete);
    std::string written = testsupport::readFile(folder.file("f.bin"));
    // The file was created at the full size, so the 6000 bytes never received remain zero.
    ASSERT_EQ(written.size(), 10000u); // full size, zeros where nothing came
    EXPECT_EQ(written.substr(0, 4000), content.substr(0, 4000));
    EXPECT_EQ(written.substr(4000), std::string(6000, '\0'));
    EXPECT_EQ(logCount("等待0秒后重试"), 2);
}

TEST_F(EngineFaults, RefusedConnectionIsRetriedThenGivenUp) {
    // With a budget of 1 the refused connection tries twice, giving two connect-failure lines and
    // one retry wait.
    options.retry.budget = 1;
    engine::setDownloadOptions(download, options);
    std::uint16_t port = testsupport::unusedPort();
    fetch(enginetest::programParam("http://127.0.0.1:" + std::to_string(port) + "/x.bin",
                                   folder.path(), recorder));
    EXPECT_EQ(eventTypes(),
              enginetest::numbers({DownloadEvent::connectionStarted,
                                   DownloadEvent::connectionFailed, DownloadEvent::taskEnded}));
    EXPECT_EQ(logCount("连接 [127.0.0.1:" + std::to_string(port) + "]失败"), 2);
    EXPECT_EQ(logCount("等待0秒后重试"), 1);
    // Every line comes from connection 1: with no size known no other connection opens.
    for (const auto& line : recorder.logs())
        EXPECT_EQ(line.connection, 1) << line.message;
}

// While the refused connection sleeps before each retry, the object tells that one
// connection waits and for which retry; the numbers count up to the budget.
TEST_F(EngineFaults, RetryWaitsTellHowManyWaitAndForWhichRetry) {
    // With no task, nothing waits.
    EXPECT_EQ(getRetryWaits(download).waiting, 0);
    // A 300 ms wait is long enough for the 2 ms polling below to see each retry.
    timings.retryWait = 300ms;
    options.retry.budget = 3;
    engine::setEngineTimings(download, timings);
    engine::setDownloadOptions(download, options);
    std::uint16_t port = testsupport::unusedPort();
    ASSERT_TRUE(addTask(
        download, enginetest::programParam("http://127.0.0.1:" + std::to_string(port) + "/x.bin",
                                           folder.path(), recorder)));
    std::set<std::int32_t> numbers;
    // The deadline bounds the loop if the end event never comes.
    const auto deadline = platform::Clock::now() + 20s;
    while (recorder.eventsOf(DownloadEvent::taskEnded).empty() &&
           platform::Clock::now() < deadline) {
        const RetryWaits waits = getRetryWaits(download);
        // Only one connection exists, so at most one can wait.
        EXPECT_LE(waits.waiting, 1);
        if (waits.waiting > 0)
            numbers.insert(waits.retryNumber);
        platform::sleepFor(2ms);
    }
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    // A budget of 3 means retry numbers 1, 2 and 3 are each seen while waiting.
    EXPECT_EQ(numbers, (std::set<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(logCount("等待0秒后重试"), 3);
}

// Nine connections, the odd entries served and the even ones refused until their
// connections give up: the connections of entries 1, 3, 5 and 7 finish and wait for the
// entries after theirs, which belong to refused connections in their retry wait. Waiting
// costs next to no CPU time; once the refused ones give up, the waiters read on.
TEST_F(EngineFaults, ConnectionsWaitingForTheNextEntryDoNotSpin) {
    // A 3 s wait with a budget of 1 makes each refused connection wait once before giving up,
    // which is why the wall time must reach retryWait.
    timings.retryWait = 3s;
    options.retry.budget = 1;
    engine::setEngineTimings(download, timings);
    engine::setDownloadOptions(download, options);
    // 9 entries of 64 KiB for 9 connections, one entry each.
    const std::int64_t entry = 64 * 1024;
    const std::string content = testsupport::patternBytes(9 * entry);
    ReplyScript refused;
    refused.reset = true;
    server.on("/f.bin", [=](const RecordedRequest& request, int) {
        // Entry index is start / entry: a request at 131072 is entry 2, even, and is reset; entry
        // 0 comes from the plain first request.
        bool served = !request.rangeStart || (*request.rangeStart / entry) % 2 == 1;
        return served ? testsupport::fileReply(content) : refused;
    });
    TaskParam param = paramFor("/f.bin");
    param.connectionCount = 9;
    auto cpuBefore = testsupport::processCpuTime();
    auto wallBefore = platform::Clock::now();
    fetch(param);
    auto cpu = testsupport::processCpuTime() - cpuBefore;
    auto wall = platform::Clock::now() - wallBefore;
    EXPECT_GE(wall, timings.retryWait);
    // Waiters that woke each other would keep both cores busy for the whole wait (CPU time
    // about twice the wall time); the bound leaves room for the transfer, the server's
    // threads and Wine's own cost.
    EXPECT_LT(cpu * 2, wall) << "CPU time " << cpu.count() << " us";
    // The refused entries are read by the waiting connections once the refused ones give up, so
    // the file still completes.
    EXPECT_EQ(recorder.end()->arg4, complete) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(folder.file("f.bin"), content), "");
}

TEST_F(EngineFaults, LogLinesCarryTimeTextAndLevels) {
    // A three-byte file keeps the log to one request and one reply.
    server.serve("/f.bin", testsupport::fileReply("abc"));
    fetch(paramFor("/f.bin"));
    std::map<std::int32_t, int> levels;
    for (const auto& line : recorder.logs()) {
        levels[line.level]++;
        // Every line carries a formatted time text.
        EXPECT_NE(line.timeText.find("年"), std::string::npos);
        EXPECT_NE(line.timeText.find("日"), std::string::npos);
    }
    // Level 1 is logged once for the request, level 2 once for the reply header, and no line
    // reaches level 3.
    EXPECT_EQ(levels[1], 1); // the request
    EXPECT_EQ(levels[2], 1); // the reply header
    EXPECT_GE(levels[0], 2); // connecting, connected
    EXPECT_EQ(levels[3], 0);
}

} // namespace
