// The built tool against a server whose file changes: between an interrupted run and its
// continuation with -c, and while a download runs (a range connection cut and retried
// while the file is replaced). Whatever the validators and however the server treats
// ranges, the tool never reports success (exit 0) for a file that is not byte-identical to
// one version: it continues the same file, starts afresh, or fails with the reason.

#include "child_process.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "tool_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::RecordedRequest;
using testsupport::ReplyScript;
using testsupport::ScriptedServer;
using testsupport::TempFolder;
namespace fs = std::filesystem;

constexpr std::size_t fileSize = 1024 * 1024 + 17;
constexpr int connections = 5;
const char* const changedText = "服务器上的文件已改变";

struct Version {
    std::string bytes;
    std::string tag;
    std::string date;
};

enum class Expect {
    continued, // the same file: the partial file goes on
    restarted, // a changed file, or no validator to tell: the file is fetched anew
    failed,    // the change showed during the run: exit 1 with the reason
};

struct Case {
    const char* what;
    Version before;
    Version after;
    Expect expect;
    bool honourIfRange = true;
    bool honourRange = true;
};

ReplyScript replyOf(const Version& version, const Case& c) {
    ReplyScript script = testsupport::fileReply(version.bytes);
    script.entityTag = version.tag;
    script.lastModified = version.date;
    script.honourIfRange = c.honourIfRange;
    script.honourRange = c.honourRange;
    return script;
}

const std::string& versionA() {
    static const std::string bytes = testsupport::patternBytes(fileSize, 21);
    return bytes;
}
const std::string& versionB() {
    static const std::string bytes = testsupport::patternBytes(fileSize, 22);
    return bytes;
}
const std::string& longer() {
    static const std::string bytes = testsupport::patternBytes(fileSize + 40000, 23);
    return bytes;
}
const std::string mon = "Mon, 07 Dec 2026 10:00:00 GMT";
const std::string tue = "Tue, 08 Dec 2026 10:00:00 GMT";

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

class ChangedFile : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        tooltest::clearProxyVariables();
        ::setenv("SWFDL_TEST_RETRY_WAIT_MS", "20", 1);
        // The small file splits into parts as a large one would: ranges are what is tried.
        ::setenv("SWFDL_TEST_SMALLEST_PART", "1", 1);
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(SWFDL_TOOL)) << SWFDL_TOOL;
        ASSERT_TRUE(server.waitUntilReady());
    }

    std::vector<std::string> command(bool resume) const {
        std::vector<std::string> words = {
            "-n",    std::to_string(connections), "-d", folder.path(), "-o", "video",
            "--url", server.url("/v/clip.mp4")};
        if (resume)
            words.insert(words.begin(), "-c");
        return words;
    }

    // The tool never says it succeeded unless the file is one version whole.
    void expectOneVersionOrFailure(const RunOutput& run, const Case& c) {
        ASSERT_TRUE(run.finished) << run.err;
        if (run.exitStatus != 0)
            return;
        const std::string saved = testsupport::readFile(folder.file("video.mp4"));
        EXPECT_TRUE(saved == c.before.bytes || saved == c.after.bytes)
            << "exit 0 with a file of two versions\n"
            << run.err;
    }

    std::atomic<int> phase{0};
    std::atomic<bool> cutGiven{false};
    ScriptedServer server;
    TempFolder folder;
};

//--- Changed between an interrupted run and -c

class ChangedBetweenRuns : public ChangedFile {};

TEST_P(ChangedBetweenRuns, ContinueJoinsOnlyBytesOfOneVersion) {
    const Case& c = GetParam();
    server.on("/v/clip.mp4", [this, &c](const RecordedRequest&, int) {
        if (phase == 1)
            return replyOf(c.after, c);
        ReplyScript script = replyOf(c.before, c);
        script.dripChunk = 4096;
        script.dripDelay = 20ms;
        return script;
    });
    {
        ChildProcess first(SWFDL_TOOL, command(false));
        ASSERT_TRUE(first.started());
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(folder.file("clip.mp4.swfdl")) && first.running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(600ms); // a record that claims some bytes
        first.signal(SIGINT);
        ASSERT_TRUE(first.wait(20s));
        ASSERT_EQ(first.exitStatus(), 1) << first.err();
    }
    ASSERT_TRUE(fs::exists(folder.file("clip.mp4.swfdl")));
    phase = 1;
    const std::int64_t sentBefore = server.bodyBytesSent();
    RunOutput resumed = runProcess(SWFDL_TOOL, command(true), 60s);
    expectOneVersionOrFailure(resumed, c);
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
    EXPECT_EQ(testsupport::fileDifference(folder.file("video.mp4"), c.after.bytes), "");
    const std::int64_t fetched = server.bodyBytesSent() - sentBefore;
    switch (c.expect) {
    case Expect::continued:
        EXPECT_NE(resumed.err.find("继续下载未完成的文件："), std::string::npos) << resumed.err;
        EXPECT_LT(fetched, static_cast<std::int64_t>(c.after.bytes.size()));
        break;
    case Expect::restarted:
        EXPECT_NE(resumed.err.find("重新下载："), std::string::npos) << resumed.err;
        EXPECT_EQ(resumed.err.find("继续下载未完成的文件："), std::string::npos) << resumed.err;
        if (c.before.date.empty() && !c.before.tag.starts_with("\"")) {
            EXPECT_NE(resumed.err.find("服务器没有给出强 ETag 或 Last-Modified，无法确认文件未变，"
                                       "重新下载：" +
                                       folder.file("clip.mp4")),
                      std::string::npos)
                << resumed.err;
        }
        break;
    case Expect::failed:
        ADD_FAILURE() << "not a case between runs";
        break;
    }
}

// clang-format 14 crashes aligning this table.
// clang-format off
std::vector<Case> betweenRuns() {
    const std::string& a = versionA();
    const std::string& b = versionB();
    const Expect same = Expect::continued;
    const Expect anew = Expect::restarted;
    return {
        {"strong ETag, unchanged", {a, "\"a\"", mon}, {a, "\"a\"", mon}, same},
        {"strong ETag, same size", {a, "\"a\"", mon}, {b, "\"b\"", tue}, anew},
        {"strong ETag, other size", {a, "\"a\"", mon}, {longer(), "\"c\"", tue}, anew},
        {"strong ETag, server ignores If-Range", {a, "\"a\"", mon}, {b, "\"b\"", tue}, anew, false},
        {"strong ETag, server ignores Range", {a, "\"a\"", mon}, {b, "\"b\"", tue}, anew, true,
         false},
        {"Last-Modified only, unchanged", {a, "", mon}, {a, "", mon}, same},
        {"Last-Modified only, same size", {a, "", mon}, {b, "", tue}, anew},
        {"Last-Modified only, server ignores If-Range", {a, "", mon}, {b, "", tue}, anew, false},
        {"weak ETag that stays, same size", {a, "W/\"a\"", ""}, {b, "W/\"a\"", ""}, anew},
        {"weak ETag, unchanged", {a, "W/\"a\"", ""}, {a, "W/\"a\"", ""}, anew},
        {"no validator, same size", {a, "", ""}, {b, "", ""}, anew},
        {"no validator, other size", {a, "", ""}, {longer(), "", ""}, anew},
        {"no validator, server ignores Range", {a, "", ""}, {b, "", ""}, anew, true, false},
    };
}
// clang-format on

INSTANTIATE_TEST_SUITE_P(Servers, ChangedBetweenRuns, ::testing::ValuesIn(betweenRuns()), caseName);

//--- Unchanged, from a server that answers every range with the whole file

class RangesIgnored : public ChangedFile {};

// The reply to -c's range request is the whole file with the validators and size of the
// record: nothing changed, the server only cannot continue. The tool says so, not that the
// file changed, and fetches the file afresh into the partial file.
TEST_P(RangesIgnored, ContinueSaysTheServerCannotContinueAndStartsAfresh) {
    const Case& c = GetParam();
    server.on("/v/clip.mp4", [this, &c](const RecordedRequest&, int) {
        ReplyScript script = replyOf(c.before, c);
        if (phase == 0) {
            script.dripChunk = 4096;
            script.dripDelay = 20ms;
        }
        return script;
    });
    {
        ChildProcess first(SWFDL_TOOL, command(false));
        ASSERT_TRUE(first.started());
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(folder.file("clip.mp4.swfdl")) && first.running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(600ms);
        first.signal(SIGINT);
        ASSERT_TRUE(first.wait(20s));
        ASSERT_EQ(first.exitStatus(), 1) << first.err();
    }
    ASSERT_TRUE(fs::exists(folder.file("clip.mp4.swfdl")));
    phase = 1;
    const std::size_t before = server.requestsFor("/v/clip.mp4").size();
    RunOutput resumed = runProcess(SWFDL_TOOL, command(true), 60s);
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
    EXPECT_EQ(testsupport::fileDifference(folder.file("video.mp4"), c.before.bytes), "");
    EXPECT_NE(resumed.err.find("服务器不支持断点续传，重新下载：" + folder.file("clip.mp4")),
              std::string::npos)
        << resumed.err;
    EXPECT_EQ(resumed.err.find(changedText), std::string::npos) << resumed.err;
    const auto requests = server.requestsFor("/v/clip.mp4");
    ASSERT_GT(requests.size(), before);
    EXPECT_NE(requests[before].rangeStart, std::nullopt) << "-c asks for the missing range";
    EXPECT_FALSE(fs::exists(folder.file("clip.mp4.swfdl")));
}

std::vector<Case> rangesIgnored() {
    const std::string& a = versionA();
    return {
        {"strong ETag",        {a, "\"a\"", mon}, {a, "\"a\"", mon}, Expect::restarted, true, false},
        {"Last-Modified only", {a, "", mon},      {a, "", mon},      Expect::restarted, true, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Servers, RangesIgnored, ::testing::ValuesIn(rangesIgnored()), caseName);

//--- Changed while the download runs

class ChangedDuringRun : public ChangedFile {};

TEST_P(ChangedDuringRun, DownloadFailsWithTheReasonAndContinueStartsAfresh) {
    const Case& c = GetParam();
    // The first range request is closed after a part; from then on a request from within
    // an entry (the retry) sees the new file, while a request for an entry's start still
    // sees the old one, however late it comes. The first request asks for the first part
    // alone (one byte here): the rest of the first entry starts where it ends. A server that
    // ignores ranges cuts the first reply instead. (A reset could throw away every byte of
    // that part: with no validator and nothing of the entry written, nothing would show the
    // change.)
    const std::int64_t entrySize = static_cast<std::int64_t>(c.before.bytes.size()) / connections;
    server.on("/v/clip.mp4", [this, &c, entrySize](const RecordedRequest& request, int count) {
        const bool withinEntry =
            request.rangeStart && *request.rangeStart % entrySize != 0 && *request.rangeStart != 1;
        if (phase == 1 || (cutGiven && withinEntry))
            return replyOf(c.after, c);
        ReplyScript script = replyOf(c.before, c);
        if (count == (c.honourRange ? 1 : 0)) {
            script.closeAfterBodyBytes = 30000;
            cutGiven = true;
        }
        return script;
    });
    RunOutput run = runProcess(SWFDL_TOOL, command(false), 60s);
    expectOneVersionOrFailure(run, c);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    if (c.honourRange) {
        EXPECT_NE(run.err.find(std::string("原因：") + changedText), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(folder.file("video.mp4")));

    phase = 1;
    RunOutput resumed = runProcess(SWFDL_TOOL, command(true), 60s);
    expectOneVersionOrFailure(resumed, c);
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
    EXPECT_EQ(testsupport::fileDifference(folder.file("video.mp4"), c.after.bytes), "");
}

std::vector<Case> duringRun() {
    const std::string& a = versionA();
    const std::string& b = versionB();
    const Expect fail = Expect::failed;
    return {
        {"strong ETag, same size",               {a, "\"a\"", mon}, {b, "\"b\"", tue},         fail},
        {"strong ETag, other size",              {a, "\"a\"", mon}, {longer(), "\"c\"", tue},  fail},
        {"strong ETag, server ignores If-Range", {a, "\"a\"", mon}, {b, "\"b\"", tue},         fail,false},
        {"strong ETag, server ignores Range",
         {a, "\"a\"", mon},
         {b, "\"b\"", tue},
         fail,true,
         false},
        {"weak ETag that changes",                                  {a, "W/\"a\"", ""},                                                     {b, "W/\"b\"", ""},                                                                              fail},
        {"Last-Modified only",                    {a, "", mon},{b, "", tue},fail},
        {"Last-Modified only, server ignores If-Range",                          {a, "", mon},                                                           {b, "", tue},                                                                                                                                                            fail,                                                                                                                                                  false},
        {"no validator, other size",                          {a, "", ""},{longer(), "", ""},fail},
        {"no validator, server ignores Range",  {a, "", ""},                     {b, "", ""},                                                                                                                                                                                                     fail,                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                 true, false},
        {"no validator, same size",                          {a, "", ""},            {b, "", ""},fail},
        {"weak ETag that stays, same size",                                      {a, "W/\"a\"", ""},                               {b, "W/\"a\"", ""},                    fail},
    };
}

INSTANTIATE_TEST_SUITE_P(Servers, ChangedDuringRun, ::testing::ValuesIn(duringRun()), caseName);

} // namespace
