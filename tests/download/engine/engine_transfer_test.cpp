/*
 * Fetches files through the download engine from a scripted server and checks the transfer itself.
 * It covers how a file is split among connections, when one connection is used, the empty file,
 * the order and threads of events, the local name taken from the reply or the address, redirects,
 * a login in the address, a proxy, the Referer with line breaks stripped, and the speed limit. The
 * fixture keeps one folder and one recorder for single fetches; tests that fetch several files
 * make a recorder per task and wait for idle between them.
 */
#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/engine/engine_test_base.h"
#include "platform/file_system.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;
using enginetest::EventRecorder;
using enginetest::number;
using enginetest::RecordedEvent;
using testsupport::ScriptedServer;
using testsupport::TempFolder;

class EngineTransfer : public enginetest::EngineTest {
protected:
    // Serves content at target and fetches it into the folder with the program's settings.
    TaskParam paramFor(const std::string& target) {
        return enginetest::programParam(server.url(target), folder.path(), recorder);
    }
    void fetch(TaskParam param) {
        ASSERT_TRUE(addTask(download, param));
        ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    }
    // Lists the range start of each request for target in ascending order, using -1 for a request
    // sent without a Range header.
    std::vector<std::int64_t> rangeStarts(const std::string& target) const {
        std::vector<std::int64_t> starts;
        for (const auto& request : server.requestsFor(target))
            starts.push_back(request.rangeStart.value_or(-1));
        std::sort(starts.begin(), starts.end());
        return starts;
    }

    TempFolder folder;
    EventRecorder recorder;
};

TEST_F(EngineTransfer, FiveConnectionsFetchEqualSharesWithRemainderInTheLast) {
    const std::int64_t share = 20000;
    // 100003 bytes: five shares of 20000, with the 3 leftover bytes added to the last range.
    std::string content = testsupport::patternBytes(5 * share + 3);
    server.serve("/v/clip.mp4", testsupport::fileReply(content));

    fetch(paramFor("/v/clip.mp4"));

    std::string path = folder.file("clip.mp4");
    EXPECT_EQ(testsupport::fileDifference(path, content), "");
    // One request carries no range, and the other four start at the share boundaries.
    EXPECT_EQ(rangeStarts("/v/clip.mp4"),
              (std::vector<std::int64_t>{-1, share, 2 * share, 3 * share, 4 * share}));
    auto sizes = recorder.eventsOf(DownloadEvent::sizeKnown);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].arg3, 5 * share + 3);
    auto end = recorder.end();
    EXPECT_EQ(end->arg2, 0);
    EXPECT_EQ(end->arg3, 5 * share + 3);
    EXPECT_EQ(end->arg4, static_cast<std::int32_t>(TaskOutcome::complete));
    // rangeStarted events carry the connection in arg2 and the range's end offset in arg4.
    // Collecting the ends as a set checks all five without depending on which connection got which
    // range.
    std::map<std::int32_t, std::int32_t> rangeEnds; // connection -> end offset of its range
    for (const RecordedEvent& event : recorder.eventsOf(DownloadEvent::rangeStarted))
        rangeEnds[event.arg2] = event.arg4;
    std::set<std::int32_t> ends;
    for (auto [connection, rangeEnd] : rangeEnds)
        ends.insert(rangeEnd);
    EXPECT_EQ(ends, (std::set<std::int32_t>{20000, 40000, 60000, 80000, 100003}));
}

// A task uses one connection when the file is below 20480 bytes or the count asked is 1 or less;
// otherwise it uses the count asked.
TEST_F(EngineTransfer, FilesBelowTheBufferSizeUseOneConnection) {
    struct Case {
        std::size_t size;
        std::int32_t connections;
        std::size_t requests;
    } cases[] = {
        {20479,  5,  1},
        {20480,  5,  5},
        {100000, 1,  1},
        {100000, 0,  1},
        {100000, -3, 1},
        {100000, 3,  3}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.connections << " connections");
        // Each case gets its own path, so requestsFor counts only that case's requests and its
        // file has its own name.
        std::string target = "/f" + std::to_string(c.size) + "_" + std::to_string(c.connections);
        std::string content = testsupport::patternBytes(c.size, static_cast<unsigned>(c.size));
        server.serve(target, testsupport::fileReply(content));
        EventRecorder one;
        TaskParam param = enginetest::programParam(server.url(target), folder.path(), one);
        param.connectionCount = c.connections;
        ASSERT_TRUE(addTask(download, param));
        ASSERT_TRUE(one.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        EXPECT_EQ(server.requestsFor(target).size(), c.requests);
        EXPECT_EQ(testsupport::fileDifference(folder.file(target.substr(1)), content), "");
        EXPECT_EQ(one.end()->arg4, static_cast<std::int32_t>(TaskOutcome::complete));
    }
}

// A zero-length reply still creates the file, reports size 0 once and ends complete.
TEST_F(EngineTransfer, EmptyFileIsCreatedAndComplete) {
    server.serve("/empty.bin", testsupport::fileReply(""));
    fetch(paramFor("/empty.bin"));
    std::string path = folder.file("empty.bin");
    ASSERT_TRUE(testsupport::fileExists(path));
    EXPECT_EQ(platform::fileSize(path), 0);
    EXPECT_EQ(recorder.end()->arg3, 0);
    EXPECT_EQ(recorder.end()->arg4, static_cast<std::int32_t>(TaskOutcome::complete));
    EXPECT_EQ(recorder.eventsOf(DownloadEvent::sizeKnown).size(), 1u);
}

// Every event except the file-exists question comes from one task thread that is not the test's
// own; the question comes from a different thread.
TEST_F(EngineTransfer, EventsComeInOrderOnTheTaskThread) {
    std::string content = testsupport::patternBytes(120000);
    server.serve("/order.bin", testsupport::fileReply(content));
    // The 3-byte old file makes the first connection ask the question, which the recorder answers
    // with 0.
    testsupport::writeFile(folder.file("order.bin"), "old");
    recorder.answerFileExists([](const RecordedEvent&) { return 0; });

    fetch(paramFor("/order.bin"));

    std::vector<RecordedEvent> events = recorder.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, number(DownloadEvent::taskEnded));
    std::thread::id taskThread = events.back().thread;
    EXPECT_NE(taskThread, std::this_thread::get_id());
    std::map<std::int32_t, std::vector<std::int32_t>> byConnection;
    std::int32_t firstConnection = 0;
    std::size_t sizeKnownAt = 0;
    std::int64_t received = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const RecordedEvent& event = events[i];
        // The connection that asks is the one that later reports the size, and it passes the old
        // file's size 3 and the total 120000.
        if (event.type == number(DownloadEvent::fileExists)) {
            EXPECT_NE(event.thread, taskThread);
            firstConnection = event.arg2;
            EXPECT_EQ(event.arg3, 3);
            EXPECT_EQ(event.arg4, 120000);
        } else {
            EXPECT_EQ(event.thread, taskThread) << "event " << event.type;
        }
        if (event.type == number(DownloadEvent::sizeKnown))
            sizeKnownAt = i;
        if (event.type == number(DownloadEvent::dataReceived))
            received += event.arg3;
        // Groups event types by the connection number in arg2, leaving out the end event.
        if (event.type != number(DownloadEvent::taskEnded))
            byConnection[event.arg2].push_back(event.type);
    }
    EXPECT_EQ(received, 120000);
    ASSERT_NE(firstConnection, 0);
    EXPECT_EQ(events[sizeKnownAt].arg2, firstConnection);
    EXPECT_EQ(byConnection.size(), 5u);
    for (const auto& [connection, types] : byConnection) {
        SCOPED_TRACE(connection);
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types.front(), number(DownloadEvent::connectionStarted));
        EXPECT_EQ(types.back(), number(DownloadEvent::connectionEnded));
        // The first four types of the asking connection must be start, question, range and size;
        // every other connection starts with only two types, start and range.
        std::vector<std::int32_t> head(types.begin(),
                                       types.begin() + (connection == firstConnection ? 4 : 2));
        if (connection == firstConnection)
            EXPECT_EQ(head, enginetest::numbers(
                                {DownloadEvent::connectionStarted, DownloadEvent::fileExists,
                                 DownloadEvent::rangeStarted, DownloadEvent::sizeKnown}));
        else
            EXPECT_EQ(head, enginetest::numbers(
                                {DownloadEvent::connectionStarted, DownloadEvent::rangeStarted}));
    }
}

// A folder target takes its name from Content-Disposition with the path parts dropped, and
// getLocalFilePath already shows the full path by the time the size event fires.
TEST_F(EngineTransfer, FolderTargetIsCompletedWithTheNameFromTheReply) {
    std::string content = testsupport::patternBytes(30000);
    testsupport::ReplyScript named = testsupport::fileReply(content);
    // The escaped backslashes put two parent steps in front of the name; only "evil name.mp4" may
    // reach the folder.
    named.extraHeaders =
        "Content-Disposition: attachment; filename=\"..\\\\..\\\\evil name.mp4\"\r\n";
    server.serve("/get?id=5", named);
    std::string pathAtSizeEvent;
    recorder.onEvent([&](const RecordedEvent& event) {
        if (event.type == number(DownloadEvent::sizeKnown))
            pathAtSizeEvent = getLocalFilePath(download);
    });
    TaskParam param = paramFor("/get?id=5");
    ASSERT_TRUE(addTask(download, param));
    // Read straight after addTask, the path is either the folder or the completed name, depending
    // on how far the task has got.
    std::string early = getLocalFilePath(download);
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_TRUE(early == folder.path() || early == folder.file("evil name.mp4")) << early;
    EXPECT_EQ(pathAtSizeEvent, folder.file("evil name.mp4"));
    EXPECT_EQ(testsupport::fileDifference(folder.file("evil name.mp4"), content), "");
    EXPECT_EQ(testsupport::listFolder(folder.path()), "evil name.mp4");
}

// A file target is used as given, and the name suggested by the reply is ignored.
TEST_F(EngineTransfer, FileTargetKeepsItsOwnName) {
    testsupport::ReplyScript named = testsupport::fileReply("abc");
    named.extraHeaders = "Content-Disposition: attachment; filename=\"other.mp4\"\r\n";
    server.serve("/x", named);
    TaskParam param = paramFor("/x");
    param.localTarget = folder.file("mine.bin");
    fetch(param);
    EXPECT_EQ(testsupport::listFolder(folder.path()), "mine.bin");
}

// Names from encoded addresses must not climb out of the folder or keep a drive prefix. The three
// fetches leave boot.ini, escape.bin and, for the encoded "..", the fallback name "download".
TEST_F(EngineTransfer, HostileAddressNamesStayInTheFolder) {
    std::string content = testsupport::patternBytes(100);
    for (const std::string target : {"/a/..%2F..%2Fescape.bin", "/a/%2E%2E", "/a/C:%5Cboot.ini"}) {
        SCOPED_TRACE(target);
        server.serve(target, testsupport::fileReply(content));
        EventRecorder one;
        ASSERT_TRUE(
            addTask(download, enginetest::programParam(server.url(target), folder.path(), one)));
        ASSERT_TRUE(one.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
    }
    EXPECT_EQ(testsupport::listFolder(folder.path()), "boot.ini download escape.bin");
}

// A 302 to a second server moves all five connections there, so the first server sees only one
// request.
TEST_F(EngineTransfer, RedirectToAnotherPortMovesTheWholeTask) {
    ScriptedServer second;
    ASSERT_TRUE(second.waitUntilReady());
    std::string content = testsupport::patternBytes(60000);
    server.serve("/share/link", testsupport::redirectReply(302, second.url("/media/video.mp4")));
    second.serve("/media/video.mp4", testsupport::fileReply(content));
    fetch(paramFor("/share/link"));
    EXPECT_EQ(testsupport::fileDifference(folder.file("video.mp4"), content), "");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 5u) << recorder.logText();
}

// The window hands the engine what the link gives: a login in it goes to that address as
// Basic authorization on every connection, and never as text.
TEST_F(EngineTransfer, LoginInTheAddressGoesOnEveryConnectionAsAuthorizationOnly) {
    std::string content = testsupport::patternBytes(50000);
    server.serve("/v/e/6/clip.mp4", testsupport::fileReply(content));
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    fetch(enginetest::programParam("http://user:pw@" + host + "/v/e/6/clip.mp4", folder.path(),
                                   recorder));
    EXPECT_EQ(testsupport::fileDifference(folder.file("clip.mp4"), content), "");
    ASSERT_EQ(server.requests().size(), 5u);
    for (const auto& request : server.requests()) {
        SCOPED_TRACE(request.raw);
        EXPECT_TRUE(
            request.raw.starts_with("GET /v/e/6/clip.mp4 HTTP/1.1\r\nHost: " + host + "\r\n"));
        // The Referer is the address without its last part and without the login.
        EXPECT_EQ(request.header("Referer"), "http://" + host + "/v/e/6");
        // The Basic value expected for the login taken from the address.
        EXPECT_EQ(request.header("Authorization"), "Basic dXNlcjpwdw==");
        // The login text itself never appears anywhere in the raw request.
        EXPECT_EQ(request.raw.find("pw@"), std::string::npos);
    }
}

// With a proxy set, each request's target is the full address, which is why the scripted server is
// keyed by it. The 50000 bytes split into five ranges of 10000.
TEST_F(EngineTransfer, ProxyCarriesEveryRequest) {
    std::string content = testsupport::patternBytes(50000);
    const std::string address = "http://video.example/a/b.mp4";
    server.serve(address, testsupport::fileReply(content));
    TaskParam param = enginetest::programParam(address, folder.path(), recorder);
    param.proxy = "127.0.0.1:" + std::to_string(server.port());
    fetch(param);
    EXPECT_EQ(testsupport::fileDifference(folder.file("b.mp4"), content), "");
    EXPECT_EQ(rangeStarts(address), (std::vector<std::int64_t>{-1, 10000, 20000, 30000, 40000}));
    // Every request sent through the proxy asks for a Keep-Alive proxy connection.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("Proxy-Connection"), "Keep-Alive");
}

// CR and LF in the address, the local target and the referer are removed before any request goes
// out. With no referer given, the default is the address's folder; an empty one leaves the header
// empty.
TEST_F(EngineTransfer, RefererAndLineBreaksInSettings) {
    server.serve("/a/b.mp4", testsupport::fileReply("x"));
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    struct Case {
        std::optional<std::string> referer;
        std::string sent;
    } cases[] = {
        {std::nullopt,     "http://" + host + "/a"},
        {"",               ""                     },
        {"http://r\r\n/x", "http://r/x"           }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        EventRecorder one;
        TaskParam param = enginetest::programParam(
            "http://127.0.0.1:" + std::to_string(server.port()) + "/a/\r\nb.\nmp4",
            folder.file("\r\nout.bin"), one);
        param.referer = c.referer;
        param.flags = 1; // the start-up flag word fetches as well
        std::size_t before = server.requests().size();
        ASSERT_TRUE(addTask(download, param));
        ASSERT_TRUE(one.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        // Exactly one request per case, since a one-byte file is below the size for splitting.
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().target, "/a/b.mp4");
        EXPECT_EQ(server.requests().back().header("Referer"), c.sent);
        EXPECT_EQ(one.end()->arg4, static_cast<std::int32_t>(TaskOutcome::complete));
        // With its line breaks stripped the target is out.bin; removing it lets the next case
        // write the same name without a clash.
        std::remove(folder.file("out.bin").c_str());
    }
}

// With a 200 ms window and a limit of 6000, a read cycle takes at most 6000 bytes and then waits
// out the rest of the window. 20000 bytes need four cycles (6000, 6000, 6000, 2000), so at least
// three full pauses, checked as 570 ms to allow some slack.
TEST_F(EngineTransfer, SpeedLimitPausesTheRestOfEachWindow) {
    engine::EngineTimings timings = enginetest::fastTimings();
    timings.speedWindow = 200ms;
    engine::setEngineTimings(download, timings);
    std::string content = testsupport::patternBytes(20000);
    server.serve("/slow.bin", testsupport::fileReply(content));
    TaskParam param = paramFor("/slow.bin");
    param.speedLimit = 6000; // read cycles of at most 6000 bytes, one per window
    auto started = std::chrono::steady_clock::now();
    fetch(param);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 3 * 190ms); // 20000 bytes need four cycles, each followed by a pause
    EXPECT_LT(took, 5s);
    EXPECT_EQ(testsupport::fileDifference(folder.file("slow.bin"), content), "");
    // No single data event may report more than the limit.
    for (const RecordedEvent& event : recorder.eventsOf(DownloadEvent::dataReceived))
        EXPECT_LE(event.arg3, 6000);
}

} // namespace
