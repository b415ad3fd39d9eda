// A server's file replaced while a download runs: one range connection is cut, and its retry
// (like every request after it) meets the new file. Whatever the validators, the download
// ends with the bytes of one version, or incomplete; never complete with the two mixed.

#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/engine/engine_test_base.h"
#include "download/http/http_texts.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using enginetest::EventRecorder;
using testsupport::RecordedRequest;
using testsupport::ReplyScript;
using testsupport::ScriptedServer;
using testsupport::TempFolder;

constexpr std::int64_t fileSize = 200000;
constexpr int connections = 5;
constexpr std::int64_t entrySize = fileSize / connections;

struct Version {
    std::string bytes;
    std::string tag;
    std::string date;
};

struct Case {
    const char* what;
    Version before;
    Version after;
    bool honourIfRange = true;
    bool honourRange = true;
    bool detected = true; // the change shows in a reply: the task must end incomplete
};

ReplyScript replyOf(const Version& version, const Case& c) {
    ReplyScript script = testsupport::fileReply(version.bytes);
    script.entityTag = version.tag;
    script.lastModified = version.date;
    script.honourIfRange = c.honourIfRange;
    script.honourRange = c.honourRange;
    return script;
}

std::vector<Case> cases() {
    const std::string a = testsupport::patternBytes(fileSize, 1);
    const std::string b = testsupport::patternBytes(fileSize, 2);
    const std::string longer = testsupport::patternBytes(fileSize + 30000, 3);
    const std::string mon = "Mon, 07 Dec 2026 10:00:00 GMT";
    const std::string tue = "Tue, 08 Dec 2026 10:00:00 GMT";
    return {
        {"strong ETag, same size",               {a, "\"a\"", mon},                {b, "\"b\"", tue}},
        {"strong ETag, other size",              {a, "\"a\"", mon},                {longer, "\"c\"", tue}},
        {"strong ETag, server ignores If-Range", {a, "\"a\"", mon},                {b, "\"b\"", tue},false},
        {"strong ETag, server ignores Range",                                      {a, "\"a\"", mon},                                    {b, "\"b\"", tue},true, false},
        {"weak ETag that changes",                                  {a, "W/\"a\"", ""},                                                             {b, "W/\"b\"", ""}                                                                               },
        {"weak ETag and a date",{a, "W/\"a\"", mon},{b, "W/\"a\"", tue}},
        {"Last-Modified only",                                 {a, "", mon},                                                                                                          {b, "", tue}                                                                                                                                                                                                                                                    },
        {"Last-Modified only, server ignores If-Range",{a, "", mon},{b, "", tue},false},
        {"no validator, other size",                                 {a, "", ""},                                                                                                                                                 {longer, "", ""}                                                                                                                                                                                                                                                                                                                                                                                                                                                                                           },
        {"no validator, server ignores Range",             {a, "", ""},  {b, "", ""},true, false},
        {"no validator, same size",   {a, "", ""},            {b, "", ""}},
        {"weak ETag that stays, same size",                                 {a, "W/\"a\"", ""},                                                                 {b, "W/\"a\"", ""}},
    };
}

class EngineChangedFile : public enginetest::EngineTestOf<::testing::TestWithParam<Case>> {
protected:
    void SetUp() override {
        // Without validators only the bytes asked for again can show the change.
        options.integrity.checkOverlapWithoutValidator = true;
        EngineTestOf::SetUp();
    }

    TempFolder folder;
    EventRecorder recorder;
};

TEST_P(EngineChangedFile, NeverEndsCompleteWithTwoVersionsMixed) {
    const Case& c = GetParam();
    // The first range request is closed after a part; from then on a request from within
    // an entry (the retry) sees the new file, while a request for an entry's start still
    // sees the old one, however late it comes. A server that ignores ranges cuts the first
    // reply instead.
    std::atomic<bool> cutGiven{false};
    server.on("/v/clip.mp4", [&c, &cutGiven](const RecordedRequest& request, int count) {
        const bool withinEntry = request.rangeStart && *request.rangeStart % entrySize != 0;
        if (cutGiven && withinEntry)
            return replyOf(c.after, c);
        ReplyScript script = replyOf(c.before, c);
        if (count == (c.honourRange ? 1 : 0)) {
            script.closeAfterBodyBytes = 10000;
            cutGiven = true;
        }
        return script;
    });
    const std::string path = folder.file("clip.mp4");
    TaskParam param = enginetest::programParam(server.url("/v/clip.mp4"), path, recorder);
    param.connectionCount = connections;
    ASSERT_TRUE(addTask(download, param));
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();

    const std::string written = testsupport::readFile(path);
    const bool complete = recorder.end()->arg4 == static_cast<std::int32_t>(TaskOutcome::complete);
    if (complete) {
        EXPECT_TRUE(written == c.before.bytes || written == c.after.bytes)
            << "a complete file of two versions";
    }
    if (!c.detected)
        return;
    EXPECT_FALSE(complete) << recorder.logText();
    if (c.honourRange) {
        EXPECT_TRUE(recorder.logged(http::text::serverFileChanged)) << recorder.logText();
    }
    // Every range request was conditional on the old file's strong validator.
    const std::string condition = c.before.tag.starts_with("\"") ? c.before.tag : c.before.date;
    for (const RecordedRequest& request : server.requestsFor("/v/clip.mp4")) {
        if (request.rangeStart) {
            EXPECT_EQ(request.header("If-Range"), condition) << request.raw;
        }
    }
}

// The same file after the cut: the bytes asked for again match, are dropped, and the file
// comes out whole.
TEST_F(EngineChangedFile, UnchangedFileWithoutValidatorsIsCheckedAndContinued) {
    const std::string content = testsupport::patternBytes(fileSize, 4);
    std::atomic<int> retries{0};
    server.on("/v/clip.mp4", [&content, &retries](const RecordedRequest& request, int count) {
        ReplyScript script = testsupport::fileReply(content);
        if (count == 1)
            script.closeAfterBodyBytes = 10000;
        // The retry is cut again before the bytes to compare have come.
        if (request.rangeStart && *request.rangeStart % entrySize != 0 && retries++ == 0)
            script.closeAfterBodyBytes = 1000;
        return script;
    });
    const std::string path = folder.file("clip.mp4");
    TaskParam param = enginetest::programParam(server.url("/v/clip.mp4"), path, recorder);
    param.connectionCount = connections;
    ASSERT_TRUE(addTask(download, param));
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    EXPECT_EQ(recorder.end()->arg4, static_cast<std::int32_t>(TaskOutcome::complete))
        << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(path, content), "");
    std::vector<RecordedRequest> requests = server.requestsFor("/v/clip.mp4");
    std::vector<RecordedRequest> withinEntry;
    for (const RecordedRequest& request : requests)
        if (request.rangeStart && *request.rangeStart % entrySize != 0)
            withinEntry.push_back(request);
    ASSERT_GE(requests.size(), 2u);
    ASSERT_EQ(withinEntry.size(), 2u); // the retry, and the retry of the retry
    const RecordedRequest& cut = requests[1];
    ASSERT_TRUE(cut.rangeStart);
    // The retry begins 4096 bytes before the point the cut left, and asks without a
    // condition, as the server gave no validator.
    EXPECT_GT(*withinEntry[0].rangeStart, *cut.rangeStart);
    EXPECT_LE(*withinEntry[0].rangeStart, *cut.rangeStart + 10000 - 4096);
    EXPECT_EQ(withinEntry[0].header("If-Range"), "");
    EXPECT_EQ(withinEntry[1].rangeStart, withinEntry[0].rangeStart); // the same bytes again
}

INSTANTIATE_TEST_SUITE_P(Versions, EngineChangedFile, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
});

} // namespace
