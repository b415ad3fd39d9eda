// Going on with a partial file: only the missing bytes are asked for, on condition that
// the server's file is unchanged; a changed file is downloaded anew into the partial file;
// the record keeper never hears of bytes the file does not hold, and hears nothing of a
// download that ends within its first round.

#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/engine/engine_test_base.h"
#include "download/engine/engine_texts.h"
#include "download/http/http_texts.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::ByteRange;
using engine::FileOpening;
using engine::PartialFile;
using enginetest::EventRecorder;
using testsupport::ReplyScript;
using testsupport::ScriptedServer;
using testsupport::TempFolder;

constexpr std::int64_t fileSize = 200000;
const std::string etag = "\"5f1c-30d40\"";
const std::string date = "Tue, 01 Dec 2026 10:00:00 GMT";

// Every call of the file announcer (with its opening) and of the record keeper (without),
// with what the file held at that moment.
struct KeeperCall {
    PartialFile state;
    std::optional<FileOpening> announced;
    bool fileExisted = false;
    bool claimsHold = true; // every claimed byte was in the file
    bool durable = false;
    std::chrono::steady_clock::time_point when = std::chrono::steady_clock::now();
};

class EngineResume : public enginetest::EngineTest {
protected:
    ReplyScript served(const std::string& bytes) const {
        ReplyScript script = testsupport::fileReply(bytes);
        script.entityTag = etag;
        script.lastModified = date;
        return script;
    }

    // The partial file: the content's bytes where present says, 'x' elsewhere.
    PartialFile writePartial(const std::vector<ByteRange>& present) {
        std::string bytes(content.size(), 'x');
        for (const ByteRange& range : present)
            bytes.replace(range.first, range.end - range.first,
                          content.substr(range.first, range.end - range.first));
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return PartialFile{path, fileSize, etag, date, present};
    }

    void start(std::optional<PartialFile> partial, int connections = 5, bool waitForEnd = true) {
        engine::ResumePlan plan;
        plan.partial = std::move(partial);
        plan.announceFile = [this](const PartialFile& state, FileOpening opening) {
            KeeperCall call{state, opening, testsupport::fileExists(state.path)};
            std::lock_guard guard(lock);
            calls.push_back(std::move(call));
        };
        plan.keepRecord = [this](const PartialFile& state, bool durable) {
            std::string now = testsupport::readFile(state.path);
            KeeperCall call{state, std::nullopt, testsupport::fileExists(state.path), true};
            call.durable = durable;
            for (const ByteRange& range : state.present)
                if (now.size() < static_cast<std::size_t>(range.end) ||
                    now.compare(range.first, range.end - range.first, *served_, range.first,
                                range.end - range.first) != 0)
                    call.claimsHold = false;
            std::lock_guard guard(lock);
            calls.push_back(std::move(call));
        };
        engine::setResumePlan(download, std::move(plan));
        TaskParam param = enginetest::programParam(server.url("/v/clip.mp4"), path, recorder);
        param.connectionCount = connections;
        ASSERT_TRUE(addTask(download, param));
        if (waitForEnd) {
            ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
        }
    }

    std::vector<KeeperCall> records() {
        std::vector<KeeperCall> found;
        for (KeeperCall& call : keeperCalls())
            if (!call.announced)
                found.push_back(std::move(call));
        return found;
    }

    bool endedComplete() const {
        auto end = recorder.end();
        return end && end->arg4 == static_cast<std::int32_t>(TaskOutcome::complete);
    }

    std::vector<KeeperCall> keeperCalls() {
        std::lock_guard guard(lock);
        return calls;
    }

    const std::string content = testsupport::patternBytes(fileSize, 7);
    const std::string* served_ = &content; // what the server's file holds now
    TempFolder folder;
    const std::string path = folder.file("clip.mp4");
    EventRecorder recorder;
    std::mutex lock;
    std::vector<KeeperCall> calls;
};

TEST_F(EngineResume, AsksOnlyForTheMissingRangesOnConditionOfTheSameFile) {
    server.serve("/v/clip.mp4", served(content));
    std::vector<ByteRange> present{
        {0,      30000 },
        {60000,  90000 },
        {150000, 160000}
    };
    start(writePartial(present), 1);

    EXPECT_TRUE(endedComplete()) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(path, content), "");
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    for (const auto& request : server.requestsFor("/v/clip.mp4")) {
        EXPECT_EQ(request.header("If-Range"), etag);
        asked.emplace_back(request.rangeStart.value_or(-1), request.rangeLast.value_or(-1));
    }
    EXPECT_EQ(asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                         {30000,  59999 },
                         {90000,  149999},
                         {160000, -1    }
    }));
    EXPECT_EQ(server.bodyBytesSent(), fileSize - engine::coveredBytes(present));
    EXPECT_TRUE(recorder.logged(http::fillText(engine::text::continuingFile, {path})));
}

TEST_F(EngineResume, ParallelConnectionsFetchNothingThatIsPresent) {
    server.serve("/v/clip.mp4", served(content));
    std::vector<ByteRange> present{
        {20000, 120000}
    };
    start(writePartial(present), 5);

    EXPECT_TRUE(endedComplete()) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(path, content), "");
    for (const auto& request : server.requestsFor("/v/clip.mp4")) {
        SCOPED_TRACE(request.raw);
        ASSERT_TRUE(request.rangeStart);
        EXPECT_EQ(request.header("If-Range"), etag);
        EXPECT_TRUE(*request.rangeStart < 20000 || *request.rangeStart >= 120000);
        if (*request.rangeStart < 20000) {
            EXPECT_EQ(request.rangeLast, 19999);
        }
    }
    std::vector<KeeperCall> seen = keeperCalls();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().announced, FileOpening::continued);
    EXPECT_EQ(seen.front().state.present, present);
    for (const KeeperCall& call : seen)
        EXPECT_TRUE(call.claimsHold);
}

TEST_F(EngineResume, ChangedFileIsDownloadedAnewIntoThePartialFile) {
    const std::string changed = testsupport::patternBytes(fileSize + 5000, 9);
    struct Case {
        const char* what;
        ReplyScript script;
    };
    ReplyScript otherTag = testsupport::fileReply(changed);
    otherTag.entityTag = "\"other\"";
    served_ = &changed;
    Case cases[] = {
        {"another ETag: If-Range gives the whole file", otherTag       },
        {"the same ETag, a 206 of another size",        served(changed)}
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.serve("/v/clip.mp4", c.script);
        start(writePartial({
            {0, 50000}
        }));
        EXPECT_TRUE(endedComplete()) << recorder.logText();
        EXPECT_EQ(testsupport::fileDifference(path, changed), "");
        EXPECT_TRUE(recorder.logged(engine::text::restartingChangedFile)) << recorder.logText();
        // Before a byte of the partial file is written over, its record claims nothing.
        std::vector<KeeperCall> seen = keeperCalls();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[0].announced, FileOpening::restarted);
        EXPECT_FALSE(seen[1].announced);
        EXPECT_TRUE(seen[1].durable);
        EXPECT_TRUE(seen[1].state.present.empty());
        EXPECT_EQ(seen[1].state.totalSize, fileSize + 5000);
        for (const KeeperCall& call : seen)
            EXPECT_TRUE(call.claimsHold);
        destroyDownload(download);
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        recorder = EventRecorder();
        calls.clear();
    }
}

TEST_F(EngineResume, RangeBeyondTheServersFileStartsAnew) {
    const std::string shorter = content.substr(0, 40000);
    server.on("/v/clip.mp4", [&](const testsupport::RecordedRequest& request, int) {
        if (request.rangeStart && *request.rangeStart >= 40000)
            return testsupport::statusReply(416);
        return testsupport::fileReply(shorter);
    });
    start(writePartial({
        {0, 50000}
    }));
    EXPECT_TRUE(endedComplete()) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(path, shorter), "");
    auto requests = server.requestsFor("/v/clip.mp4");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].rangeStart, std::nullopt); // the plain first request again
}

TEST_F(EngineResume, CompletePartialFileNeedsOneByteToConfirm) {
    server.serve("/v/clip.mp4", served(content));
    start(writePartial({
        {0, fileSize}
    }));
    EXPECT_TRUE(endedComplete()) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(path, content), "");
    auto requests = server.requestsFor("/v/clip.mp4");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rangeStart, fileSize - 1);
    EXPECT_EQ(recorder.eventsOf(DownloadEvent::sizeKnown).size(), 1u);
}

TEST_F(EngineResume, FirstRecordComesWithinASecondOfTheFileAndNoneClaimsTooMuch) {
    ReplyScript slow = served(content);
    slow.dripChunk = 4096;
    slow.dripDelay = 40ms;
    server.serve("/v/clip.mp4", slow);
    // About two seconds: the first round, half a second in, sees more than a second to go,
    // which is worth a record (a download about to end gets none).
    start(std::nullopt, 1);

    EXPECT_TRUE(endedComplete()) << recorder.logText();
    std::vector<KeeperCall> seen = keeperCalls();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().announced, FileOpening::created);
    EXPECT_FALSE(seen.front().fileExisted);
    // Before the file: a record claiming nothing, not flushed; then the durable ones.
    std::vector<KeeperCall> written = records();
    ASSERT_GE(written.size(), 2u);
    EXPECT_FALSE(written[0].fileExisted);
    EXPECT_FALSE(written[0].durable);
    EXPECT_TRUE(written[0].state.present.empty());
    EXPECT_TRUE(written[1].durable);
    EXPECT_LT(written[1].when - seen.front().when, 1000ms);
    EXPECT_TRUE(written[1].fileExisted);
    EXPECT_EQ(written[1].state.entityTag, etag);
    EXPECT_EQ(written[1].state.lastModified, date);
    for (const KeeperCall& call : written) {
        EXPECT_TRUE(call.claimsHold);
        EXPECT_EQ(call.state.path, path);
        EXPECT_EQ(call.state.totalSize, fileSize);
    }
}

TEST_F(EngineResume, DownloadThatEndsWithinTheFirstRoundFlushesNothing) {
    server.serve("/v/clip.mp4", served(content));
    start(std::nullopt);
    EXPECT_TRUE(endedComplete()) << recorder.logText();
    std::vector<KeeperCall> written = records();
    ASSERT_EQ(written.size(), 1u); // the one before the file, claiming nothing
    EXPECT_FALSE(written[0].durable);
    EXPECT_TRUE(written[0].state.present.empty());
}

// A small file read whole before its file is created needs no record: none is written when
// it comes at once. One that comes slower than a record period, or is cut on the way, goes
// the usual way from the bytes read so far, with its record before its file.
class EngineWholeBody : public EngineResume {
protected:
    void SetUp() override {
        options.transfer.wholeBodyLimit = fileSize;
        EngineResume::SetUp();
    }

    void expectTheUsualWayAfter(const ReplyScript& first) {
        server.serveSequence("/v/clip.mp4", {first, served(content)});
        start(std::nullopt, 1);
        EXPECT_TRUE(endedComplete()) << recorder.logText();
        EXPECT_EQ(testsupport::fileDifference(path, content), "");
        std::vector<KeeperCall> written = records();
        ASSERT_FALSE(written.empty());
        EXPECT_FALSE(written[0].fileExisted);
        EXPECT_TRUE(written[0].state.present.empty());
    }
};

TEST_F(EngineWholeBody, SmallFileThatComesAtOnceIsWrittenWithoutARecord) {
    server.serve("/v/clip.mp4", served(content));
    start(std::nullopt);
    EXPECT_TRUE(endedComplete()) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(path, content), "");
    EXPECT_TRUE(records().empty());
    ASSERT_EQ(keeperCalls().size(), 1u);
    EXPECT_EQ(keeperCalls()[0].announced, FileOpening::created);
    EXPECT_EQ(server.requestsFor("/v/clip.mp4").size(), 1u);
}

TEST_F(EngineWholeBody, SlowBodyGetsItsRecordBeforeTheFileAndEndsExact) {
    ReplyScript slow = served(content);
    slow.dripChunk = 8192;
    slow.dripDelay = 30ms; // about 0.75 s: longer than a record period
    expectTheUsualWayAfter(slow);
}

TEST_F(EngineWholeBody, BodyCutOnTheWayGetsItsRecordBeforeTheFileAndEndsExact) {
    ReplyScript cut = served(content);
    cut.closeAfterBodyBytes = 150000; // far beyond one read cycle's buffer
    expectTheUsualWayAfter(cut);
}

TEST_F(EngineWholeBody, StopWhileTheBodyIsReadLeavesNoFile) {
    ReplyScript slow = served(content);
    slow.dripChunk = 4096;
    slow.dripDelay = 20ms;
    server.serve("/v/clip.mp4", slow);
    start(std::nullopt, 1, false);
    std::this_thread::sleep_for(200ms); // within the wait for the whole body
    destroyDownload(download);
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    EXPECT_FALSE(testsupport::fileExists(path));
    EXPECT_TRUE(keeperCalls().empty());
}

// Downloads of one run side by side may choose one name: when another creates it between
// this one's check and its file, the name is checked again and the download goes beside it,
// leaving the other's file as it is.
TEST_F(EngineResume, NameTakenBetweenCheckAndCreationIsCheckedAgain) {
    server.serve("/v/clip.mp4", served(content));
    const std::string theirs = "the other download's bytes";
    recorder.answerFileExists([](const enginetest::RecordedEvent&) { return 0; }); // rename
    engine::ResumePlan plan;
    std::atomic<bool> taken{false};
    plan.announceFile = [&](const PartialFile& state, FileOpening) {
        if (!taken.exchange(true)) {
            EXPECT_TRUE(testsupport::writeFile(state.path, theirs));
        }
    };
    engine::setResumePlan(download, std::move(plan));
    ASSERT_TRUE(
        addTask(download, enginetest::programParam(server.url("/v/clip.mp4"), path, recorder)));
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    EXPECT_TRUE(endedComplete()) << recorder.logText();
    EXPECT_EQ(recorder.eventsOf(DownloadEvent::fileExists).size(), 1u);
    EXPECT_EQ(testsupport::readFile(path), theirs);
    EXPECT_EQ(testsupport::fileDifference(folder.file("clip(1).mp4"), content), "");
}

TEST_F(EngineResume, StoppedDownloadEndsWithARecordOfAllItWrote) {
    ReplyScript slow = served(content);
    slow.dripChunk = 4096;
    slow.dripDelay = 20ms;
    server.serve("/v/clip.mp4", slow);
    start(std::nullopt, 2, false);
    std::this_thread::sleep_for(300ms); // within the first round
    destroyDownload(download);
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    std::vector<KeeperCall> written = records();
    ASSERT_EQ(written.size(), 2u); // before the file, and the last one
    EXPECT_TRUE(written.back().durable);
    EXPECT_TRUE(written.back().claimsHold);
    EXPECT_GT(engine::coveredBytes(written.back().state.present), 0);
}

TEST_F(EngineResume, RangeReplyOfAChangedFileEndsItsConnection) {
    // The first reply is of the same file, slow enough that the other connections ask while
    // it lasts; every later one is of a changed file.
    server.on("/v/clip.mp4", [&](const testsupport::RecordedRequest&, int count) {
        ReplyScript script = served(content);
        if (count == 0) {
            script.dripChunk = 4096;
            script.dripDelay = 5ms;
        } else {
            script.entityTag = "\"changed\"";
        }
        return script;
    });
    start(writePartial({
              {50000, 60000}
    }),
          3);
    EXPECT_TRUE(recorder.logged(http::text::serverFileChanged)) << recorder.logText();
    for (const KeeperCall& call : keeperCalls())
        EXPECT_TRUE(call.claimsHold);
}

// Without a strong ETag or a date nothing can show that the bytes present are of the
// server's file as it is now: the partial file is written anew from a plain request, even
// when the server's file did not change.
TEST_F(EngineResume, PartialFileWithoutAValidatorThatProvesSamenessIsWrittenAnew) {
    struct Case {
        const char* what;
        const char* tag;
        const char* date;
    } cases[] = {
        {"no validator",     "",           ""},
        {"a weak ETag only", "W/\"5f1c\"", ""}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyScript script = testsupport::fileReply(content);
        script.entityTag = c.tag;
        server.serve("/v/clip.mp4", script);
        PartialFile partial = writePartial({
            {0, 50000}
        });
        partial.entityTag = c.tag;
        partial.lastModified = c.date;
        const std::size_t before = server.requestsFor("/v/clip.mp4").size();
        start(partial, 1);
        EXPECT_TRUE(endedComplete()) << recorder.logText();
        EXPECT_EQ(testsupport::fileDifference(path, content), "");
        EXPECT_TRUE(recorder.logged(engine::text::restartingUnprovable)) << recorder.logText();
        auto requests = server.requestsFor("/v/clip.mp4");
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests[before].rangeStart, std::nullopt); // a plain first request
        EXPECT_EQ(server.bodyBytesSent() >= fileSize, true);
        std::vector<KeeperCall> seen = keeperCalls();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[0].announced, FileOpening::restarted);
        EXPECT_FALSE(seen[1].announced);
        EXPECT_TRUE(seen[1].state.present.empty());
        destroyDownload(download);
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        recorder = EventRecorder();
        calls.clear();
    }
}

// A reply that leaves out the validator the condition named cannot confirm the file.
TEST_F(EngineResume, FirstReplyWithoutTheRecordedETagStartsAnew) {
    ReplyScript script = testsupport::fileReply(content); // neither ETag nor date
    script.honourIfRange = false;
    server.serve("/v/clip.mp4", script);
    start(writePartial({
              {0, 50000}
    }),
          1);
    EXPECT_TRUE(endedComplete()) << recorder.logText();
    EXPECT_EQ(testsupport::fileDifference(path, content), "");
    EXPECT_TRUE(recorder.logged(engine::text::restartingChangedFile)) << recorder.logText();
}

} // namespace
