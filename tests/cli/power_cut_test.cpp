// Power cuts, not just kills: the built tool runs over an interposed file layer that keeps
// what the disk would be sure to hold (power_cut_layer.cpp). At a random moment (in the
// first reply, mid-body, right after a rename or a flush, so also right after a record is
// put in place and during the final rename) the process dies; the folder is then rebuilt
// as a power cut may leave it, and `-c` goes on from there. Every end must be the
// server's file byte for byte (continued or honestly started afresh).
//
// SWFDL_POWER_CUTS asks for more cuts; SWFDL_POWER_CUT_REAL_TIMING=1 keeps the tool's own
// record period and a slower server, so that the data fetched again after a cut is the
// figure a user would see (scripts/power_cut.sh).

#include "child_process.h"
#include "download/resume/resume_record.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedServer;
using testsupport::TempFolder;
namespace fs = std::filesystem;

int cutCount() {
    const char* text = std::getenv("SWFDL_POWER_CUTS");
    int count = text ? std::atoi(text) : 0;
#ifdef SWFDL_LIGHT_TESTS
    return count > 0 ? count : 15;
#else
    return count > 0 ? count : 60;
#endif
}

bool realTiming() {
    const char* text = std::getenv("SWFDL_POWER_CUT_REAL_TIMING");
    return text && std::string(text) == "1";
}

// The server's pace and the file's size: a run takes a little longer than the cuts reach.
struct Pace {
    std::size_t fileSize;
    std::size_t dripChunk;
    std::chrono::milliseconds dripDelay;
    std::chrono::milliseconds recordPeriod; // 0: the tool's own
    int latestCutMs;
};

Pace pace() {
    if (realTiming())
        return {6 * 1024 * 1024 + 77, 16384, 20ms, 0ms, 1800};
    return {1024 * 1024 + 77, 16384, 5ms, 30ms, 120};
}

constexpr int connections = 5;

std::int64_t bytesPerSecond(const Pace& p) {
    return connections * static_cast<std::int64_t>(p.dripChunk) * (1000ms / p.dripDelay);
}

std::string readAll(const std::string& path) {
    return testsupport::fileExists(path) ? testsupport::readFile(path) : std::string();
}

// What the tool's folder holds at the moment of the cut, and what the layer kept durable.
class PowerCutFolder {
public:
    PowerCutFolder(std::string folder, std::string shadow)
        : folder_(std::move(folder)), shadow_(std::move(shadow)) {}

    // The folder as it is now counts as durable: the next run starts from a flushed disk.
    void settle() {
        fs::remove_all(shadow_);
        fs::create_directories(shadow_);
        std::string names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            struct stat status {};
            ::lstat(entry.path().c_str(), &status);
            names += std::to_string(status.st_ino) + " " + entry.path().filename().string() + "\n";
            testsupport::writeFile(shadow_ + "/" + std::to_string(status.st_ino),
                                   readAll(entry.path().string()));
        }
        testsupport::writeFile(shadow_ + "/names", names);
    }

    // Rebuilds the folder as the cut leaves it. Strict: only what was flushed, a file never
    // flushed empty or all zeros. Loose: the kernel may also have written some of the rest
    // (any block of a file, any name not yet flushed), as it is allowed to.
    void cut(std::mt19937& random, bool loose) {
        std::map<std::string, std::string> rebuilt;
        std::map<std::string, ino_t> durableNames = names();
        std::map<std::string, ino_t> nowNames = currentNames();
        for (const auto& [name, inode] : durableNames) {
            std::optional<std::string> flushed = flushedBytes(inode);
            std::string now;
            auto current = nowNames.find(name);
            const bool same = current != nowNames.end() && current->second == inode;
            if (same)
                now = readAll(folder_ + "/" + name);
            rebuilt[name] = worstCase(flushed, now, same && loose, random);
        }
        if (loose)
            for (const auto& [name, inode] : nowNames)
                if (!durableNames.contains(name) && coin(random))
                    rebuilt[name] =
                        worstCase(flushedBytes(inode), readAll(folder_ + "/" + name), true, random);
        for (const auto& entry : fs::directory_iterator(folder_))
            fs::remove_all(entry.path());
        for (const auto& [name, bytes] : rebuilt)
            testsupport::writeFile(folder_ + "/" + name, bytes);
    }

private:
    static bool coin(std::mt19937& random) { return random() % 2 == 0; }

    static std::string worstCase(const std::optional<std::string>& flushed, const std::string& now,
                                 bool mixed, std::mt19937& random) {
        std::string base =
            flushed.value_or(coin(random) ? std::string() : std::string(now.size(), '\0'));
        if (!mixed)
            return base;
        constexpr std::size_t block = 4096;
        std::string result = coin(random) ? now : base;
        result.resize(std::max(result.size(), std::size_t{0}), '\0');
        for (std::size_t at = 0; at < result.size(); at += block) {
            const std::string& from = coin(random) ? now : base;
            for (std::size_t i = at; i < std::min(at + block, result.size()); ++i)
                result[i] = i < from.size() ? from[i] : '\0';
        }
        return result;
    }

    // A file's bytes as of its latest flush; nothing when it was never flushed.
    std::optional<std::string> flushedBytes(ino_t inode) const {
        const std::string kept = shadow_ + "/" + std::to_string(inode);
        if (!testsupport::fileExists(kept))
            return std::nullopt;
        return testsupport::readFile(kept);
    }

    std::map<std::string, ino_t> names() const {
        std::map<std::string, ino_t> found;
        std::istringstream lines(readAll(shadow_ + "/names"));
        ino_t inode = 0;
        std::string name;
        while (lines >> inode && std::getline(lines >> std::ws, name))
            found[name] = inode;
        return found;
    }

    std::map<std::string, ino_t> currentNames() const {
        std::map<std::string, ino_t> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            struct stat status {};
            ::lstat(entry.path().c_str(), &status);
            found[entry.path().filename().string()] = status.st_ino;
        }
        return found;
    }

    std::string folder_;
    std::string shadow_;
};

// Sets the variables of the tool's next start, and puts the old values back.
class ToolEnvironment {
public:
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ToolEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

enum class CutKind { firstReply, midBody, afterRename, afterFlush };

struct Figures {
    int cuts = 0;
    int continued = 0;
    int startedAfresh = 0;
    int finishedBeforeTheCut = 0;
    int finishedButCut = 0; // ... whose final file lost bytes to the cut
    int wrongEnds = 0;
    std::int64_t mostFetchedAgain = 0;
    std::int64_t timedBytes = 0; // sent in the runs cut at a random moment of the body ...
    double timedSeconds = 0;     // ... and how long they ran: the download's speed
};

class PowerCut : public testing::Test {
protected:
    void SetUp() override {
#ifdef SWFDL_NO_PRELOAD
        GTEST_SKIP() << "the file layer cannot go under this sanitizer";
#endif
        ASSERT_TRUE(fs::exists(SWFDL_TOOL)) << SWFDL_TOOL;
        ASSERT_TRUE(fs::exists(SWFDL_CUT_LAYER)) << SWFDL_CUT_LAYER;
        ASSERT_TRUE(server.waitUntilReady());
        server.on("/v/clip.mp4", [this](const testsupport::RecordedRequest&, int) {
            testsupport::ReplyScript script = testsupport::fileReply(content);
            script.entityTag = "\"clip-7\"";
            if (slow.load()) {
                script.dripChunk = pace_.dripChunk;
                script.dripDelay = pace_.dripDelay;
                script.delayBeforeReply = headerDelay.load();
            }
            return script;
        });
        fs::create_directories(folderPath);
    }

    std::vector<std::string> command() const {
        return {"-c", "--replace", "-n",    std::to_string(connections), "-d", folderPath,
                "-o", "video",     "--url", server.url("/v/clip.mp4")};
    }

    std::int64_t settledCount() const {
        std::int64_t count = server.bodyBytesSent();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(10ms);
            std::int64_t now = server.bodyBytesSent();
            if (now == count)
                break;
            count = now;
        }
        return count;
    }

    // The most any record in the folder claims (a fresh start may use another name).
    std::int64_t recordedBytes() const {
        std::int64_t most = 0;
        for (const auto& entry : fs::directory_iterator(folderPath)) {
            if (!entry.path().string().ends_with(resumeRecordSuffix))
                continue;
            ParsedRecord parsed = parseResumeRecord(readAll(entry.path().string()));
            if (parsed.record)
                most = std::max(most, engine::coveredBytes(parsed.record->present));
        }
        return most;
    }

    // One run over the file layer, cut as kind says; the bytes the server sent it.
    std::int64_t cutRun(CutKind kind, std::mt19937& random) {
        const std::int64_t sentBefore = server.bodyBytesSent();
        ToolEnvironment environment;
        environment.set("LD_PRELOAD", SWFDL_CUT_LAYER);
        environment.set("SWFDL_CUT_FOLDER", folderPath);
        environment.set("SWFDL_CUT_SHADOW", shadowPath);
        // The address sanitizer wants its runtime first; the layer comes before it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment.set("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                            "verify_asan_link_order=0");
        if (pace_.recordPeriod > 0ms)
            environment.set("SWFDL_TEST_RECORD_PERIOD_MS",
                            std::to_string(pace_.recordPeriod.count()));
        auto upTo = [&](int most) { return std::uniform_int_distribution(1, most)(random); };
        if (kind == CutKind::afterRename)
            environment.set("SWFDL_CUT_AT", "rename:" + std::to_string(upTo(realTiming() ? 6 : 8)));
        if (kind == CutKind::afterFlush)
            environment.set("SWFDL_CUT_AT", "flush:" + std::to_string(upTo(realTiming() ? 8 : 12)));
        headerDelay = kind == CutKind::firstReply ? 200ms : 0ms;
        const auto started = std::chrono::steady_clock::now();
        {
            ChildProcess tool(SWFDL_TOOL, command());
            EXPECT_TRUE(tool.started());
            const int latest = kind == CutKind::firstReply ? 200 : pace_.latestCutMs;
            const auto cutAt = std::chrono::milliseconds(upTo(latest));
            const auto deadline = std::chrono::steady_clock::now() + cutAt;
            const bool waitsForItsCut = kind == CutKind::afterRename || kind == CutKind::afterFlush;
            while (tool.running() &&
                   (waitsForItsCut || std::chrono::steady_clock::now() < deadline))
                std::this_thread::sleep_for(1ms);
            tool.signal(SIGKILL);
            EXPECT_TRUE(tool.wait(10s));
        }
        headerDelay = 0ms;
        const std::int64_t sent = settledCount() - sentBefore;
        if (kind == CutKind::midBody) {
            figures.timedBytes += sent;
            figures.timedSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        return sent;
    }

    void runCuts() {
        std::mt19937 random(std::random_device{}());
        PowerCutFolder disk(folderPath, shadowPath);
        const int cuts = cutCount();
        for (int cut = 0; cut < cuts; ++cut) {
            SCOPED_TRACE("cut " + std::to_string(cut));
            disk.settle();
            const std::int64_t recordedBefore = recordedBytes();
            const auto kind = static_cast<CutKind>(cut % 4);
            const std::int64_t sent = cutRun(kind, random);
            disk.cut(random, cut % 3 != 0);
            ++figures.cuts;
            // A complete file is not flushed (the bench would wait for the disk): a cut
            // soon after the end may take bytes of the final file. -c then starts afresh
            // and replaces it; the figures count these.
            const std::string video = folderPath + "/video.mp4";
            const bool finished = testsupport::fileExists(video);
            if (finished) {
                ++figures.finishedBeforeTheCut;
                if (!testsupport::fileDifference(video, content).empty())
                    ++figures.finishedButCut;
            } else {
                const std::int64_t fetchedAgain = sent - (recordedBytes() - recordedBefore);
                figures.mostFetchedAgain = std::max(figures.mostFetchedAgain, fetchedAgain);
            }
            // Every other cut is left for the next run over the layer to go on from.
            if (!finished && cut % 2 == 0 && cut + 1 < cuts)
                continue;
            verify();
        }
    }

    // -c from the folder the cut left: the whole file, or an honest failure; never exit 0
    // with a wrong byte.
    void verify() {
        slow = false;
        const std::int64_t recorded = recordedBytes();
        std::string before = testsupport::listFolder(folderPath) + "\n";
        for (const auto& entry : fs::directory_iterator(folderPath))
            if (entry.path().string().ends_with(resumeRecordSuffix))
                before += readAll(entry.path().string());
        RunOutput run = runProcess(SWFDL_TOOL, command(), 60s);
        slow = true;
        ASSERT_TRUE(run.finished);
        const std::string video = folderPath + "/video.mp4";
        const bool whole = testsupport::fileDifference(video, content).empty();
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        if (run.exitStatus == 0 && !whole)
            ++figures.wrongEnds;
        EXPECT_TRUE(whole) << testsupport::fileDifference(video, content) << "\n"
                           << before << run.err;
        if (run.err.find("继续下载未完成的文件") != std::string::npos)
            ++figures.continued;
        else if (recorded >= 0)
            ++figures.startedAfresh;
        for (const auto& entry : fs::directory_iterator(folderPath))
            fs::remove_all(entry.path());
    }

    Pace pace_ = pace();
    const std::string content = testsupport::patternBytes(pace_.fileSize, 23);
    std::atomic<bool> slow{true};
    std::atomic<std::chrono::milliseconds> headerDelay{0ms};
    ScriptedServer server;
    TempFolder folder;
    const std::string folderPath = folder.file("disk");
    const std::string shadowPath = folder.file("durable");
    Figures figures;
};

TEST_F(PowerCut, EveryCutEndsInTheWholeFileAndLosesLittle) {
    runCuts();
    const double second = figures.timedSeconds > 0
                              ? static_cast<double>(figures.timedBytes) / figures.timedSeconds
                              : static_cast<double>(bytesPerSecond(pace_));
    std::printf("power cuts: %d; the -c after them: %d continued, %d started afresh; %d had "
                "finished before the cut (%d of them lost bytes of the final file to it); "
                "wrong files with exit 0: %d\n"
                "most data fetched again after a cut: %lld bytes = %.2f s at the download's "
                "%.1f MiB/s\n",
                figures.cuts, figures.continued, figures.startedAfresh,
                figures.finishedBeforeTheCut, figures.finishedButCut, figures.wrongEnds,
                static_cast<long long>(figures.mostFetchedAgain),
                static_cast<double>(figures.mostFetchedAgain) / second, second / 1048576.0);
    EXPECT_EQ(figures.wrongEnds, 0);
    if (realTiming()) {
        EXPECT_LE(static_cast<double>(figures.mostFetchedAgain), 2 * second);
    }
}

} // namespace
