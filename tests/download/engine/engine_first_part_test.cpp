// Over lasting connections, a new download's first request asks for the first part alone,
// so that the server sends no byte the first connection would not read.

#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/engine/engine_test_base.h"
#include "download/http/log_level.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using enginetest::EventRecorder;
using testsupport::RecordedRequest;
using testsupport::ReplyScript;

// The complete outcome as the int32 carried in the end event's arg4.
constexpr std::int32_t complete = static_cast<std::int32_t>(TaskOutcome::complete);
// The smallest part, which the first request asks for: bytes 0 to 24999, as firstPartLine spells
// out.
constexpr std::int64_t part = 25000;
const std::string firstPartLine = "\r\nRange: bytes=0-24999\r\n";

// Renders a request's range as "start-last", "start-" when open-ended, or "-" when it asked for
// none.
std::string rangeOf(const RecordedRequest& request) {
    if (!request.rangeStart)
        return "-";
    return std::to_string(*request.rangeStart) + "-" +
           (request.rangeLast ? std::to_string(*request.rangeLast) : "");
}

class EngineFirstPart : public enginetest::EngineTest {
protected:
    // gtest builds the fixture before SetUp, so these options are set before every test body.
    EngineFirstPart() {
        options.network.lastingConnections = true;
        options.transfer.smallestPart = part;
    }

    void fetch(const std::string& target, int connections) {
        TaskParam param = enginetest::programParam(server.url(target), folder.path(), recorder);
        param.connectionCount = connections;
        ASSERT_TRUE(addTask(download, param));
        ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
    }
    // The ranges asked, in order of arrival.
    std::vector<std::string> ranges(const std::string& target) const {
        std::vector<std::string> asked;
        for (const RecordedRequest& request : server.requestsFor(target))
            asked.push_back(rangeOf(request));
        return asked;
    }
    // No connection was cut or failed: a reply read to its end needs no retry. (A redirect
    // is logged as an error line too.)
    void expectNoFailure(std::size_t redirects = 0) const {
        // Every error-level line counts against the test unless it is one of the expected
        // redirects.
        std::size_t errorLines = 0;
        for (const enginetest::RecordedLog& line : recorder.logs())
            errorLines += line.level == static_cast<std::int32_t>(http::LogLevel::error) ? 1 : 0;
        EXPECT_EQ(errorLines, redirects) << recorder.logText();
        EXPECT_TRUE(recorder.eventsOf(DownloadEvent::connectionFailed).empty());
    }
    // Sorted because the arrival order of several connections varies from run to run.
    std::vector<std::string> sortedRanges(const std::string& target) const {
        std::vector<std::string> asked = ranges(target);
        std::sort(asked.begin(), asked.end());
        return asked;
    }

    testsupport::TempFolder folder;
    EventRecorder recorder;
};

// A file of two entries of 50001 and 50002 bytes: the first part ends inside the first
// entry, whose rest goes to a connection of its own (here the first one, after its part).
TEST_F(EngineFirstPart, FirstRequestAsksForTheFirstPartAndNoByteIsSentTwice) {
    // With 2 connections the file splits into entries of 50001 and 50002 bytes, giving ranges
    // 0-24999, 25000-50000 and 50001-100002.
    const std::string content = testsupport::patternBytes(100003);
    ReplyScript script = testsupport::fileReply(content);
    script.entityTag = "\"v1\"";
    // The Content-Disposition name decides the local file name, checked below as named.bin.
    script.extraHeaders = "Content-Disposition: attachment; filename=\"named.bin\"\r\n";
    server.serve("/f.bin", script);

    fetch("/f.bin", 2);

    EXPECT_EQ(recorder.end()->arg4, complete) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(folder.file("named.bin"), content), "");
    // The server sent exactly the file's size in body bytes, so no byte went out twice.
    EXPECT_EQ(server.bodyBytesSent(), 100003);
    expectNoFailure();
    EXPECT_EQ(sortedRanges("/f.bin"),
              (std::vector<std::string>{"0-24999", "25000-50000", "50001-100002"}));
    const std::vector<RecordedRequest> requests = server.requestsFor("/f.bin");
    ASSERT_FALSE(requests.empty());
    // The first request asks for the first part and carries no If-Range, since no validator is
    // known yet.
    EXPECT_NE(requests[0].raw.find(firstPartLine), std::string::npos) << requests[0].raw;
    EXPECT_EQ(requests[0].header("If-Range"), "");
    // The 206's validator conditions the later requests, as a 200's would.
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].header("If-Range"), "\"v1\"") << requests[i].raw;
    // The size comes once, from the total in the first 206's Content-Range.
    auto sizes = recorder.eventsOf(DownloadEvent::sizeKnown);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].arg3, 100003);
}

// How a first reply to the first part is taken when it does not carry the part with the
// file's size, and what it costs in requests.
TEST_F(EngineFirstPart, RepliesThatDoNotSizeTheFileAreAskedAgainOrTakenWhole) {
    struct Case {
        const char* name;
        std::size_t size;
        // The reply to a request that asks for a range; every other request gets the file.
        std::function<ReplyScript(const std::string& content)> rangedReply;
        int connections;
        std::vector<std::string> ranges; // in order of arrival
    };
    // Serves the file with ranges honoured, so a ranged request gets a proper 206.
    const auto file = [](const std::string& content) { return testsupport::fileReply(content); };
    const Case cases[] =
        {
            {"smaller than a part: the whole file in one 206",   20000, file,                                                             5, {"0-24999"}               },
            {"one connection: the part, then the rest",          60000, file,                                                             1, {"0-24999", "25000-59999"}},
            {"empty file: 416, then a plain request",
             0,                                                         [](const std::string&) { return testsupport::statusReply(416); },
             3,                                                                                                                              {"0-24999", "-"}          },
            {"range not satisfiable: 416, then a plain request",
             20000,                                                     [](const std::string&) { return testsupport::statusReply(416); },
             1,                                                                                                                              {"0-24999", "-"}          },
            {"no total size: asked again without a range",
             30000,                                                     [](const std::string& content) {
        ReplyScript script = testsupport::fileReply(content);
        script.contentRange = "bytes 0-24999/*";
        return script;
             },                                                                                                        1,
             {"0-24999", "-"}                                                                                                                                          },
            {"ranges ignored: the 200 carries the whole file",
             60000,                                                     [](const std::string& content) {
        ReplyScript script = testsupport::fileReply(content);
        script.honourRange = false;
        return script;
             },                                                                                                        1,
             {"0-24999"}                                                                                                                                               },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array, from pointer difference, names its target.
        const std::string target = "/" + std::to_string(&c - cases) + ".bin";
        const std::string content = testsupport::patternBytes(c.size, 7);
        server.on(target, [reply = c.rangedReply, content](const RecordedRequest& request, int) {
            return request.rangeStart ? reply(content) : testsupport::fileReply(content);
        });
        // A fresh recorder per case keeps end() and the logs to this case.
        recorder = EventRecorder();
        fetch(target, c.connections);
        EXPECT_EQ(recorder.end()->arg4, complete) << recorder.logText();
        EXPECT_EQ(recorder.end()->arg3, static_cast<std::int32_t>(c.size));
        EXPECT_EQ(testsupport::fileDifference(folder.file(target.substr(1)), content), "");
        // Compared in arrival order, which one connection or an early end makes fixed.
        EXPECT_EQ(ranges(target), c.ranges);
        expectNoFailure();
    }
}

// A partial reply that is not the part asked for would put its bytes elsewhere: the task
// ends before a file is made.
TEST_F(EngineFirstPart, PartialReplyOutsideThePartIsRefused) {
    // The first starts at 5, the second ends past the part at 30000, the third claims a total
    // smaller than the part.
    const char* const wrongRanges[] = {"bytes 5-25004/100003", "bytes 0-30000/100003",
                                       "bytes 0-24999/20000"};
    for (std::size_t i = 0; i < std::size(wrongRanges); ++i) {
        SCOPED_TRACE(wrongRanges[i]);
        const std::string target = "/wrong" + std::to_string(i) + ".bin";
        ReplyScript script = testsupport::fileReply(testsupport::patternBytes(100003));
        script.contentRange = wrongRanges[i];
        server.serve(target, script);
        recorder = EventRecorder();
        fetch(target, 2);
        EXPECT_NE(recorder.end()->arg4, complete);
        EXPECT_FALSE(testsupport::fileExists(folder.file(target.substr(1))));
        // A single request: the task ends without asking again.
        EXPECT_EQ(server.requestsFor(target).size(), 1u);
    }
}

TEST_F(EngineFirstPart, EveryRequestAfterARedirectAsksForTheSamePart) {
    const std::string content = testsupport::patternBytes(30000);
    server.serve("/from.bin", testsupport::redirectReply(302, "/to.bin"));
    server.serve("/to.bin", testsupport::fileReply(content));

    fetch("/from.bin", 1);

    EXPECT_EQ(recorder.end()->arg4, complete) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(folder.file("to.bin"), content), "");
    // The request before the redirect already asks for the part; after it, /to.bin gets the part
    // and then 25000-29999 for the rest of the 30000 bytes.
    EXPECT_EQ(ranges("/from.bin"), std::vector<std::string>{"0-24999"});
    EXPECT_EQ(ranges("/to.bin"), (std::vector<std::string>{"0-24999", "25000-29999"}));
    // The redirect accounts for the one error line.
    expectNoFailure(1);
}

// Without lasting connections the first request asks for the whole file, as it always has.
class EngineFirstRequestWithoutLasting : public enginetest::EngineTest {};

// The smallest part is set but lasting connections stay off, so the first request carries no Range
// header.
TEST_F(EngineFirstRequestWithoutLasting, AsksForNoRange) {
    options.transfer.smallestPart = part;
    engine::setDownloadOptions(download, options);
    testsupport::TempFolder folder;
    EventRecorder recorder;
    const std::string content = testsupport::patternBytes(100003);
    server.serve("/f.bin", testsupport::fileReply(content));
    TaskParam param = enginetest::programParam(server.url("/f.bin"), folder.path(), recorder);
    param.connectionCount = 2;
    ASSERT_TRUE(addTask(download, param));
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    ASSERT_TRUE(enginetest::waitUntilIdle(download));

    EXPECT_EQ(testsupport::fileDifference(folder.file("f.bin"), content), "");
    const std::vector<RecordedRequest> requests = server.requestsFor("/f.bin");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].header("Range"), "") << requests[0].raw;
    EXPECT_EQ(requests[0].rangeStart, std::nullopt);
}

} // namespace
