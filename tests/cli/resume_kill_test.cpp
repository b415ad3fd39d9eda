// The built tool killed with SIGKILL at random moments, then run again with -c until the
// download is done: the file must come out byte-identical every time, and what a kill
// throws away must stay within about one second of transfer.

#include "child_process.h"
#include "download/resume/resume_record.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::ScriptedServer;
using testsupport::TempFolder;
namespace fs = std::filesystem;

#ifdef SWFDL_LIGHT_TESTS
constexpr int defaultKillRounds = 6; // sanitizers make every run several times slower
#else
constexpr int defaultKillRounds = 24;
#endif

// SWFDL_KILL_ROUNDS asks for more (scripts/kill_resume.sh); the file grows with them, so
// that no killed run gets to the end.
int killRounds() {
    const char* text = std::getenv("SWFDL_KILL_ROUNDS");
    int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : defaultKillRounds;
}

const std::size_t fileSize =
    static_cast<std::size_t>(std::max(killRounds(), defaultKillRounds)) * 700 * 1024 + 321;
constexpr std::size_t dripChunk = 4096;
constexpr auto dripDelay = 20ms;
constexpr int connections = 5;
// The most the server sends in a second, over every connection.
constexpr std::int64_t secondOfTransfer =
    connections * static_cast<std::int64_t>(dripChunk) * (1000ms / dripDelay);
// Bytes on their way when the process dies: a piece per connection counted by the server
// and not yet sent, and what sits in the socket buffers.
constexpr std::int64_t inFlightAllowance = 256 * 1024;

// Waits for a record to be renamed into place in a folder.
class RecordWatch {
public:
    explicit RecordWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~RecordWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RecordWatch(const RecordWatch&) = delete;
    RecordWatch& operator=(const RecordWatch&) = delete;

    // Forgets the records put in place so far.
    void drain() {
        alignas(inotify_event) char buffer[4096];
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
    }

    // True as soon as the count-th record since the last drain is in place; false at the
    // deadline.
    bool waitForRecords(int count, Clock::time_point deadline) {
        alignas(inotify_event) char buffer[4096];
        while (Clock::now() < deadline) {
            ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                std::string_view name = event->len > 0 ? event->name : "";
                if (name.ends_with(resumeRecordSuffix) && --count == 0)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            if (got <= 0)
                ::usleep(200);
        }
        return false;
    }

private:
    int fd_;
};

// Bytes the record beside clip.mp4 claims; 0 without a usable record.
std::int64_t recordedBytes(const TempFolder& folder) {
    ParsedRecord parsed = parseResumeRecord(testsupport::readFile(folder.file("clip.mp4.swfdl")));
    return parsed.record ? engine::coveredBytes(parsed.record->present) : 0;
}

class ResumeAfterKill : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(SWFDL_TOOL)) << SWFDL_TOOL;
        ASSERT_TRUE(server.waitUntilReady());
        server.on("/v/clip.mp4", [this](const testsupport::RecordedRequest&, int) {
            testsupport::ReplyScript script = testsupport::fileReply(served());
            script.entityTag = "\"clip-1\"";
            script.dripChunk = dripChunk;
            script.dripDelay = dripDelay;
            script.delayBeforeReply = headerDelay.load();
            return script;
        });
    }

    std::vector<std::string> command() const {
        return {"-c", "-q",    "-n",    std::to_string(connections), "-d", folder.path(),
                "-o", "video", "--url", server.url("/v/clip.mp4")};
    }

    // The server's count once the connections of a killed run have given up.
    std::int64_t settledCount() const {
        std::int64_t count = server.bodyBytesSent();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(20ms);
            std::int64_t now = server.bodyBytesSent();
            if (now == count)
                break;
            count = now;
        }
        return count;
    }

    // One run killed when kill says; the bytes it fetched that no record kept.
    std::int64_t killedRun(const std::function<void(ChildProcess&)>& kill) {
        std::int64_t before = recordedBytes(folder);
        std::int64_t sentBefore = server.bodyBytesSent();
        {
            ChildProcess tool(SWFDL_TOOL, command());
            EXPECT_TRUE(tool.started());
            kill(tool);
            tool.signal(SIGKILL);
            EXPECT_TRUE(tool.wait(10s));
        }
        std::int64_t fetched = settledCount() - sentBefore;
        std::int64_t kept = recordedBytes(folder) - before;
        return fetched - std::max<std::int64_t>(kept, 0);
    }

    // The other tests need a smaller file than the kills do.
    void serve(std::string bytes) {
        std::lock_guard guard(contentLock_);
        content = std::move(bytes);
    }
    std::string served() {
        std::lock_guard guard(contentLock_);
        return content;
    }

    std::mutex contentLock_;
    std::string content = testsupport::patternBytes(fileSize, 11); // written by serve only
    std::atomic<std::chrono::milliseconds> headerDelay{0ms};
    ScriptedServer server;
    TempFolder folder;
};

TEST_F(ResumeAfterKill, EveryKillLosesAtMostASecondAndTheEndIsByteIdentical) {
    std::mt19937 random(std::random_device{}());
    RecordWatch watch(folder.path());
    std::int64_t worstLoss = 0;
    const int rounds = killRounds();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::int64_t loss = 0;
        watch.drain();
        switch (round % 3) {
        case 0: // anywhere in the transfer
            loss = killedRun([&](ChildProcess&) {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::uniform_int_distribution(20, 700)(random)));
            });
            break;
        case 1: // while the first reply is awaited
            headerDelay = 400ms;
            loss = killedRun([&](ChildProcess&) {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::uniform_int_distribution(10, 380)(random)));
            });
            headerDelay = 0ms;
            break;
        case 2: // right after a record was put in place
            loss = killedRun([&](ChildProcess&) {
                int records = std::uniform_int_distribution(1, 3)(random);
                watch.waitForRecords(records, Clock::now() + 3s);
            });
            break;
        }
        worstLoss = std::max(worstLoss, loss);
        EXPECT_LE(loss, secondOfTransfer + inFlightAllowance);
        EXPECT_FALSE(testsupport::fileExists(folder.file("video.mp4")));
    }
    std::int64_t missing = static_cast<std::int64_t>(fileSize) - recordedBytes(folder);
    std::int64_t sentBefore = server.bodyBytesSent();
    std::vector<std::string> lastCommand = command();
    lastCommand.push_back("-v");
    RunOutput last = runProcess(SWFDL_TOOL, lastCommand, 60s + rounds * 1s);
    ASSERT_TRUE(last.finished) << last.err.substr(last.err.size() > 20000 ? last.err.size() - 20000
                                                                          : 0);
    EXPECT_EQ(last.exitStatus, 0) << last.err;
    EXPECT_EQ(testsupport::fileDifference(folder.file("video.mp4"), content), "");
    // Nothing is left but the video: no partial file, no record, no temporary record.
    EXPECT_EQ(testsupport::listFolder(folder.path()), "video.mp4");
    // The last run asked for the missing bytes only; what it fetched beyond them is what the
    // server had under way when a range ended early.
    EXPECT_LE(settledCount() - sentBefore - missing, inFlightAllowance);
    std::printf("%d kills; worst loss after a kill: %lld bytes (a second of transfer: %lld)\n",
                rounds, static_cast<long long>(worstLoss),
                static_cast<long long>(secondOfTransfer));
}

// Waits until the tool has written a record with at least one byte in it.
bool awaitRecordedBytes(const TempFolder& folder, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        if (recordedBytes(folder) > 0)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST_F(ResumeAfterKill, InterruptedRunTellsHowToContinueAndTheRerunFetchesTheRest) {
    serve(testsupport::patternBytes(2 * 1024 * 1024 + 5, 12));
    std::vector<std::string> words = command();
    words.erase(words.begin()); // the first run without -c
    {
        ChildProcess tool(SWFDL_TOOL, words);
        ASSERT_TRUE(awaitRecordedBytes(folder, Clock::now() + 10s));
        tool.signal(SIGINT);
        ASSERT_TRUE(tool.wait(20s));
        EXPECT_EQ(tool.exitStatus(), 1);
        EXPECT_NE(tool.err().find("下载已中断。"), std::string::npos) << tool.err();
        EXPECT_NE(tool.err().find("用 -c 重新运行同一命令可继续下载：" + std::string(SWFDL_TOOL) +
                                  " -c -q -n 5 -d " + folder.path()),
                  std::string::npos)
            << tool.err();
    }
    EXPECT_EQ(testsupport::listFolder(folder.path()), "clip.mp4 clip.mp4.swfdl");
    std::int64_t missing = static_cast<std::int64_t>(content.size()) - recordedBytes(folder);
    std::int64_t sentBefore = server.bodyBytesSent();
    RunOutput rerun = runProcess(SWFDL_TOOL, command(), 60s);
    ASSERT_TRUE(rerun.finished);
    EXPECT_EQ(rerun.exitStatus, 0) << rerun.err;
    EXPECT_EQ(testsupport::fileDifference(folder.file("video.mp4"), content), "");
    EXPECT_EQ(testsupport::listFolder(folder.path()), "video.mp4");
    EXPECT_LE(settledCount() - sentBefore - missing, inFlightAllowance);
}

// Killed while the new file's blocks were reserved: the record, written first, claims
// nothing, and the file is short of its size. -c goes on with it all the same.
TEST_F(ResumeAfterKill, FileThatNeverReachedItsSizeIsContinued) {
    serve(testsupport::patternBytes(300 * 1024, 14));
    ASSERT_TRUE(testsupport::writeFile(folder.file("clip.mp4"), std::string(1000, 'x')));
    ResumeRecord record{server.url("/v/clip.mp4"),
                        static_cast<std::int64_t>(content.size()),
                        "\"clip-1\"",
                        "",
                        {},
                        "clip.mp4"};
    ASSERT_TRUE(
        testsupport::writeFile(folder.file("clip.mp4.swfdl"), composeResumeRecord(record).value()));
    RunOutput continued = runProcess(SWFDL_TOOL, command(), 60s);
    ASSERT_TRUE(continued.finished);
    EXPECT_EQ(continued.exitStatus, 0) << continued.err;
    EXPECT_EQ(testsupport::fileDifference(folder.file("video.mp4"), content), "");
    EXPECT_EQ(testsupport::listFolder(folder.path()), "video.mp4");
}

TEST_F(ResumeAfterKill, LeftoversAreAnyFileWithoutContinueAndDamagedRecordsArePassedOver) {
    serve(testsupport::patternBytes(300 * 1024, 13));
    const std::string leftover(content.size(), 'x');
    ASSERT_TRUE(testsupport::writeFile(folder.file("clip.mp4"), leftover));
    ResumeRecord record{server.url("/v/clip.mp4"),
                        static_cast<std::int64_t>(content.size()),
                        "",
                        "",
                        {{0, 1000}},
                        "clip.mp4"};
    ASSERT_TRUE(
        testsupport::writeFile(folder.file("clip.mp4.swfdl"), composeResumeRecord(record).value()));
    ASSERT_TRUE(testsupport::writeFile(folder.file("other.mp4.swfdl"), "swfdl-record 1\nsize 1"));
    std::vector<std::string> words = {"-q", "-d", folder.path(), "--url",
                                      server.url("/v/clip.mp4")};

    // Without -c the partial file is just a file of the same name: the download is renamed.
    RunOutput plain = runProcess(SWFDL_TOOL, words, 60s);
    ASSERT_TRUE(plain.finished);
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(testsupport::fileDifference(folder.file("clip(1).mp4"), content), "");
    EXPECT_EQ(testsupport::readFile(folder.file("clip.mp4")), leftover);
    EXPECT_EQ(testsupport::listFolder(folder.path()),
              "clip(1).mp4 clip.mp4 clip.mp4.swfdl other.mp4.swfdl");

    // With -c the record whose partial file does not match is passed over with a note, and so
    // is the damaged one; the download starts afresh.
    ASSERT_TRUE(testsupport::writeFile(folder.file("clip.mp4"), "short"));
    words.insert(words.begin(), "-c");
    words.erase(std::find(words.begin(), words.end(), "-q"));
    RunOutput continued = runProcess(SWFDL_TOOL, words, 60s);
    ASSERT_TRUE(continued.finished);
    EXPECT_EQ(continued.exitStatus, 0) << continued.err;
    EXPECT_NE(
        continued.err.find("续传记录无法使用（记录不完整）：" + folder.file("other.mp4.swfdl")),
        std::string::npos)
        << continued.err;
    EXPECT_NE(continued.err.find("续传记录无法使用（未完成的文件不存在或大小不符）：" +
                                 folder.file("clip.mp4.swfdl")),
              std::string::npos)
        << continued.err;
    EXPECT_NE(continued.err.find("没有可继续的下载，重新开始下载"), std::string::npos);
    EXPECT_EQ(testsupport::fileDifference(folder.file("clip(2).mp4"), content), "");
}

} // namespace

namespace {

// A record and "partial file" that are not this user's own work: -c passes them over with
// a note and starts afresh, and the file they point at stays as it was, whatever its name.
struct PlantedRecord {
    const char* what;
    const char* victim;    // the file the record would have -c write into
    const char* fileField; // the record's file line; empty: a record of version 1
    bool foreignRecord;    // the record belongs to another user (needs root to set up)
    bool secondName;       // the victim has another name too
    bool victimIsLink;     // the "partial file" is a link to the victim
    const char* note;
    friend void PrintTo(const PlantedRecord& c, std::ostream* out) { *out << c.what; }
};

class PlantedRecords : public ResumeAfterKill, public testing::WithParamInterface<PlantedRecord> {};

TEST_P(PlantedRecords, AreIgnoredWithANoteAndTheVictimStaysWhole) {
    const PlantedRecord& c = GetParam();
    if (c.foreignRecord && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    serve(testsupport::patternBytes(300 * 1024, 15));
    const std::string victimBytes(content.size(), 'v'); // of the very size the record names
    const std::string victim = folder.file(c.victim);
    std::string partial = victim;
    ASSERT_TRUE(testsupport::writeFile(victim, victimBytes));
    if (c.victimIsLink) {
        partial = folder.file("clip.mp4");
        ASSERT_EQ(::symlink(victim.c_str(), partial.c_str()), 0);
    }
    if (c.secondName) {
        fs::create_directory(folder.file("elsewhere"));
        ASSERT_EQ(::link(victim.c_str(), folder.file("elsewhere/copy").c_str()), 0);
    }
    const std::string recordPath = partial + std::string(resumeRecordSuffix);
    ResumeRecord record{server.url("/v/clip.mp4"),
                        static_cast<std::int64_t>(content.size()),
                        "",
                        "",
                        {{0, static_cast<std::int64_t>(content.size())}},
                        c.fileField};
    std::string text = composeResumeRecord(record).value_or("");
    if (!*c.fileField) {
        record.fileName = "x";
        text = composeResumeRecord(record).value();
        text.replace(0, text.find('\n'), "swfdl-record 1");
        text.erase(text.find("file x\n"), 7);
    }
    ASSERT_TRUE(testsupport::writeFile(recordPath, text));
    if (c.foreignRecord) {
        ASSERT_EQ(::lchown(recordPath.c_str(), 65534, 65534), 0);
    }

    RunOutput run = runProcess(
        SWFDL_TOOL, {"-c", "-d", folder.path(), "-o", "video", "--url", server.url("/v/clip.mp4")},
        60s);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("续传记录无法使用（" + std::string(c.note) + "）：" + recordPath),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("没有可继续的下载，重新开始下载"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(victim), victimBytes);
    // The download is whole under a name of its own.
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.is_regular_file() && !entry.is_symlink() &&
            testsupport::fileDifference(entry.path().string(), content).empty())
            ++copies;
    EXPECT_EQ(copies, 1) << testsupport::listFolder(folder.path());
}

constexpr const char* notOwn = "记录或未完成的文件不属于当前用户，或不是只有一个名字的普通文件";
constexpr const char* namesOther = "记录没有写明它属于这个文件";

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedRecords,
    testing::Values(
        PlantedRecord{"another user's record", "thesis.txt", "thesis.txt", true, false, false,
                      notOwn},
        PlantedRecord{"another user's record at the final name", "video.mp4", "video.mp4", true,
                      false, false, notOwn},
        PlantedRecord{"a file with a second name", "thesis.txt", "thesis.txt", false, true, false,
                      notOwn},
        PlantedRecord{"a link to the file", "thesis.txt", "clip.mp4", false, false, true, notOwn},
        PlantedRecord{"a record naming another file", "thesis.txt", "other.txt", false, false,
                      false, namesOther},
        PlantedRecord{"a record of version 1", "thesis.txt", "", false, false, false, namesOther}),
    [](const testing::TestParamInfo<PlantedRecord>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
    });

// A pipe where the record's temporary file usually goes would hold the writer for ever:
// the record goes through another name, and the download runs to its end.
TEST_F(ResumeAfterKill, PipeAtTheTemporaryNameHoldsNothingUp) {
    serve(testsupport::patternBytes(2 * 1024 * 1024 + 5, 16));
    const std::string pipe = folder.file("clip.mp4.swfdl.tmp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::vector<std::string> words = command();
    {
        ChildProcess tool(SWFDL_TOOL, words);
        ASSERT_TRUE(awaitRecordedBytes(folder, Clock::now() + 10s)) << "no record written";
        tool.signal(SIGINT);
        ASSERT_TRUE(tool.wait(20s));
        EXPECT_EQ(tool.exitStatus(), 1);
    }
    RunOutput rerun = runProcess(SWFDL_TOOL, words, 60s);
    ASSERT_TRUE(rerun.finished);
    EXPECT_EQ(rerun.exitStatus, 0) << rerun.err;
    EXPECT_EQ(testsupport::fileDifference(folder.file("video.mp4"), content), "");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(testsupport::listFolder(folder.path()), "clip.mp4.swfdl.tmp video.mp4");
}

} // namespace
