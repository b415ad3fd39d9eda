// The built tool's --checksum, --progress json and --limit-rate, against the scripted
// test server.

#include "child_process.h"
#include "cli/checksum.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedServer;
using testsupport::TempFolder;
namespace fs = std::filesystem;

constexpr auto toolTimeout = 60s;

std::string digestOf(const std::string& content, DigestType type, const std::string& folder) {
    const std::string path = folder + "digest-input";
    std::ofstream(path, std::ios::binary) << content;
    const std::optional<std::string> digest = fileDigest(path, type);
    fs::remove(path);
    return digest.value_or("");
}

std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "the last line has no line end";
        const std::string line = out.substr(start, end - start);
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::exception& error) {
            ADD_FAILURE() << "not JSON: " << line << " (" << error.what() << ")";
        }
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

class SwfdlOutput : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        file_ = new std::string(testsupport::patternBytes(2 * 1024 * 1024 + 11, 7));
        server_ = new ScriptedServer;
        server_->serve("/file.bin", testsupport::fileReply(*file_));
        testsupport::ReplyScript slow = testsupport::fileReply(*file_);
        slow.entityTag = "\"same\""; // so that -c goes on with the partial file
        slow.dripChunk = 16384;
        slow.dripDelay = 20ms;
        server_->serve("/slow.bin", slow);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete file_;
    }
    void SetUp() override { ASSERT_TRUE(server_->waitUntilReady()); }

    RunOutput run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-d", dir_.path(), "--url"});
        return runProcess(SWFDL_TOOL, args, toolTimeout);
    }
    void emptyFolder() {
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            fs::remove_all(entry.path());
    }
    std::string inFolder(const std::string& name) const { return dir_.path() + name; }

    TempFolder dir_;
    static std::string* file_;
    static ScriptedServer* server_;
};

std::string* SwfdlOutput::file_ = nullptr;
ScriptedServer* SwfdlOutput::server_ = nullptr;

//--- Checksums

TEST_F(SwfdlOutput, ChecksumOfEachTypePassesOrKeepsTheFileAtItsDownloadName) {
    for (const DigestType type :
         {DigestType::sha256, DigestType::sha512, DigestType::sha1, DigestType::md5}) {
        const std::string name(digestTypeName(type));
        const std::string right = digestOf(*file_, type, dir_.path());
        std::string wrong = right;
        wrong[5] = wrong[5] == '0' ? '1' : '0';
        {
            SCOPED_TRACE(name + " right");
            emptyFolder();
            std::string upper = right;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const RunOutput result =
                run({"--checksum", name + "=" + upper, "-o", "x", server_->url("/file.bin")});
            ASSERT_TRUE(result.finished);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_TRUE(fs::exists(inFolder("x.mp4")));
        }
        {
            SCOPED_TRACE(name + " wrong");
            emptyFolder();
            const RunOutput result =
                run({"--checksum", name + "=" + wrong, "-o", "x", server_->url("/file.bin")});
            ASSERT_TRUE(result.finished);
            EXPECT_EQ(result.exitStatus, 1) << result.err;
            EXPECT_FALSE(fs::exists(inFolder("x.mp4")));
            ASSERT_TRUE(fs::exists(inFolder("file.bin")));
            EXPECT_EQ(testsupport::readFile(inFolder("file.bin")), *file_);
            EXPECT_NE(result.err.find(wrong), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(right), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(inFolder("file.bin")), std::string::npos) << result.err;
        }
    }
}

TEST_F(SwfdlOutput, MalformedChecksumIsAUsageErrorBeforeAnyRequest) {
    const std::size_t before = server_->requestsFor("/file.bin").size();
    for (const char* checksum : {"sha-256=abc", "sha-256", "crc32=00000000", "md5=zz"}) {
        SCOPED_TRACE(checksum);
        const RunOutput result = run({"--checksum", checksum, server_->url("/file.bin")});
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
    }
    EXPECT_EQ(server_->requestsFor("/file.bin").size(), before);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(SwfdlOutput, ListLinesCarryTheirOwnChecksum) {
    const std::string md5 = digestOf(*file_, DigestType::md5, dir_.path());
    const std::string list = server_->url("/file.bin") + " good checksum=md5=" + md5 + "\n" +
                             server_->url("/file.bin") +
                             " bad checksum=md5=" + std::string(32, '0') + "\n" +
                             server_->url("/file.bin") + " odd checksum=md5=0\n";
    const std::string listPath = inFolder("list.txt");
    std::ofstream(listPath) << list;
    const RunOutput result = run({"-i", listPath});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_TRUE(fs::exists(inFolder("good.mp4")));
    EXPECT_FALSE(fs::exists(inFolder("bad.mp4")));
    EXPECT_FALSE(fs::exists(inFolder("odd.mp4")));
    EXPECT_NE(result.err.find("成功 1 个，失败 2 个"), std::string::npos) << result.err;
}

TEST_F(SwfdlOutput, ContinuedDownloadIsCheckedWhole) {
    const std::string sha = digestOf(*file_, DigestType::sha256, dir_.path());
    const std::vector<std::string> args = {"-d",
                                           dir_.path(),
                                           "--url",
                                           "--checksum",
                                           "sha-256=" + sha,
                                           "-o",
                                           "x",
                                           server_->url("/slow.bin")};
    {
        ChildProcess tool(SWFDL_TOOL, args);
        ASSERT_TRUE(tool.started());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(inFolder("slow.bin.swfdl")) && tool.running() &&
               std::chrono::steady_clock::now() < deadline)
            ::usleep(10000);
        ::usleep(300000);
        tool.signal(SIGKILL);
        ASSERT_TRUE(tool.wait(10s));
    }
    ASSERT_TRUE(fs::exists(inFolder("slow.bin")));
    std::vector<std::string> again = args;
    again.insert(again.begin(), "-c");
    const RunOutput result = runProcess(SWFDL_TOOL, again, toolTimeout);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("继续下载未完成的文件"), std::string::npos) << result.err;
    ASSERT_TRUE(fs::exists(inFolder("x.mp4")));
    EXPECT_EQ(testsupport::readFile(inFolder("x.mp4")), *file_);
}

//--- JSON progress

TEST_F(SwfdlOutput, JsonProgressIsAllStandardOutputAndEndsWithTheExitStatus) {
    // The rate limit makes it last a few ticks, whose speed shows the limit.
    const RunOutput result = run({"--progress", "json", "-n", "3", "--limit-rate", "1M", "-o", "x",
                                  server_->url("/file.bin")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<nlohmann::json> lines = jsonLines(result.out);
    ASSERT_GE(lines.size(), 3u) << result.out; // a start, at least a tick, the end
    std::int64_t bytes = 0;
    for (const nlohmann::json& line : lines) {
        for (const char* key :
             {"state", "bytes", "total", "speed", "connections", "retry", "reason", "path"})
            EXPECT_TRUE(line.contains(key)) << key << " missing: " << line;
        EXPECT_FALSE(line.contains("index"));
        EXPECT_GE(line["bytes"].get<std::int64_t>(), bytes) << result.out;
        bytes = line["bytes"].get<std::int64_t>();
    }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].contains("exit"));
        EXPECT_EQ(lines[i]["state"], "receiving");
        EXPECT_LE(lines[i]["speed"].get<std::int64_t>(), 1300 * 1024) << lines[i];
    }
    const nlohmann::json& last = lines.back();
    EXPECT_EQ(last["state"], "done");
    EXPECT_EQ(last["exit"], 0);
    EXPECT_EQ(last["bytes"], file_->size());
    EXPECT_EQ(last["total"], file_->size());
    EXPECT_TRUE(last["reason"].is_null());
    EXPECT_EQ(last["path"], inFolder("x.mp4"));
}

TEST_F(SwfdlOutput, FailingDownloadsEndWithFailedAReasonAndTheirStatus) {
    server_->serve("/gone.bin", testsupport::statusReply(404));
    const std::string wrongSum = "md5=" + std::string(32, '0');
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--retries", "0", server_->url("/gone.bin")},       1},
        {{"--checksum", wrongSum, server_->url("/file.bin")}, 1},
        {{""},                                                2}, // an empty address is refused before any request
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        emptyFolder();
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--progress", "json"});
        const RunOutput result = run(args);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        const std::vector<nlohmann::json> lines = jsonLines(result.out);
        ASSERT_FALSE(lines.empty()) << result.err;
        const nlohmann::json& last = lines.back();
        EXPECT_EQ(last["state"], "failed");
        EXPECT_EQ(last["exit"], c.status);
        ASSERT_TRUE(last["reason"].is_string()) << last;
        EXPECT_FALSE(last["reason"].get<std::string>().empty());
    }
}

TEST_F(SwfdlOutput, ListGivesEachLinesIndexAndEndsWithTheListsStatus) {
    server_->serve("/gone.bin", testsupport::statusReply(404));
    const std::string listPath = inFolder("list.txt");
    std::ofstream(listPath) << server_->url("/file.bin") << " one\n"
                            << server_->url("/gone.bin") << " two\n";
    const RunOutput result = run({"--progress", "json", "--retries", "0", "-i", listPath});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::vector<nlohmann::json> lines = jsonLines(result.out);
    ASSERT_GE(lines.size(), 3u);
    std::vector<int> finals;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].contains("index")) << lines[i];
        if (lines[i].contains("exit"))
            finals.push_back(lines[i]["index"].get<int>() * 10 + lines[i]["exit"].get<int>());
    }
    EXPECT_EQ(finals, (std::vector<int>{10, 21})); // one succeeded, two failed
    EXPECT_FALSE(lines.back().contains("index"));
    EXPECT_EQ(lines.back()["exit"], 1);
}

//--- Several downloads at once

// Files whose first requests are held until three of them have arrived: a list run with
// -j 3 gets them all at once, one run file after file would wait out every hold.
// Made before the server that serves them, so that it outlives the server's threads.
class HeldFiles {
public:
    explicit HeldFiles(int files) {
        for (int i = 1; i <= files; ++i)
            contents_.push_back(testsupport::patternBytes(300 * 1024 + i, i));
    }
    void serveOn(ScriptedServer& server) {
        for (int i = 1; i <= static_cast<int>(contents_.size()); ++i) {
            server.on("/list/" + std::to_string(i) + ".bin",
                      [this, i](const testsupport::RecordedRequest&, int count) {
                if (count == 0)
                    hold(i);
                return testsupport::fileReply(contents_[i - 1]);
            });
        }
    }
    const std::string& content(int i) const { return contents_[i - 1]; }
    // How many files had a first request in when the first file's hold ended.
    int arrivedTogether() const {
        std::lock_guard guard(lock_);
        return arrivedTogether_;
    }

private:
    static constexpr int together = 3;

    void hold(int file) {
        std::unique_lock guard(lock_);
        ++arrived_;
        changed_.notify_all();
        const bool released = changed_.wait_for(guard, 3s, [this] { return arrived_ >= together; });
        // The count that ended the hold: on a loaded machine this thread may wake only after
        // a held file has finished and the next one has come in.
        if (file == 1)
            arrivedTogether_ = released ? together : arrived_;
    }

    std::vector<std::string> contents_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int arrived_ = 0;
    int arrivedTogether_ = 0;
};

TEST_F(SwfdlOutput, JobsRunThatManyDownloadsOfAListAtOnceEachReportedByItsPlace) {
    constexpr int files = 6;
    server_->serve("/list/gone.bin", testsupport::statusReply(404));
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--progress json" : "lines");
        emptyFolder();
        HeldFiles held(files);
        ScriptedServer server;
        ASSERT_TRUE(server.waitUntilReady());
        held.serveOn(server);
        server.serve("/list/gone.bin", testsupport::statusReply(404));
        // The failing entry comes second: the others go on beside and after it.
        std::ofstream list(inFolder("list.txt"));
        list << server.url("/list/1.bin") << " f1\n" << server.url("/list/gone.bin") << " gone\n";
        for (int i = 2; i <= files; ++i)
            list << server.url("/list/" + std::to_string(i) + ".bin") << " f" << i << "\n";
        list.close();
        std::vector<std::string> args = {"-j", "3", "--retries", "0", "-i", inFolder("list.txt")};
        if (json)
            args.insert(args.begin(), {"--progress", "json"});
        const RunOutput result = run(args);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_EQ(held.arrivedTogether(), 3);
        for (int i = 1; i <= files; ++i)
            EXPECT_EQ(testsupport::readFile(inFolder("f" + std::to_string(i) + ".mp4")),
                      held.content(i))
                << i;
        EXPECT_FALSE(fs::exists(inFolder("gone.mp4")));
        EXPECT_NE(result.err.find("共 7 个下载：成功 6 个，失败 1 个\n  [2] " +
                                  server.url("/list/gone.bin")),
                  std::string::npos)
            << result.err;
        if (!json) {
            // Every line a download prints is headed by its place in the list.
            for (int place = 1; place <= files + 1; ++place) {
                const int file = place == 1 ? 1 : place - 1;
                const std::string tag = "[" + std::to_string(place) + "/7] ";
                const std::string path = place == 2 ? "gone" : "f" + std::to_string(file) + ".mp4";
                const std::size_t line = result.err.find(tag + "下载");
                ASSERT_NE(line, std::string::npos) << tag << "\n" << result.err;
                if (place != 2) {
                    EXPECT_NE(result.err.find(inFolder(path), line), std::string::npos) << tag;
                }
            }
            continue;
        }
        // Whole lines only, each naming its download; every download ends with its status.
        std::map<int, int> exits;
        const std::vector<nlohmann::json> lines = jsonLines(result.out);
        ASSERT_FALSE(lines.empty());
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            ASSERT_TRUE(lines[i].contains("index")) << lines[i];
            if (lines[i].contains("exit"))
                exits[lines[i]["index"].get<int>()] = lines[i]["exit"].get<int>();
        }
        EXPECT_EQ(exits, (std::map<int, int>{
                             {1, 0},
                             {2, 1},
                             {3, 0},
                             {4, 0},
                             {5, 0},
                             {6, 0},
                             {7, 0}
        }));
        EXPECT_EQ(lines.back()["exit"], 1);
    }
}

//--- Rate limit

TEST_F(SwfdlOutput, RateLimitSlowsTheDownloadOverAllConnections) {
    // A loose bound only: 2 MiB at 1 MiB/s cannot take much less than two seconds, whatever
    // the machine; the bucket's first tenth of a second is the only head start.
    for (const char* connections : {"1", "4"}) {
        SCOPED_TRACE(connections);
        emptyFolder();
        const auto started = std::chrono::steady_clock::now();
        const RunOutput result =
            run({"--limit-rate", "1M", "-n", connections, "-o", "x", server_->url("/file.bin")});
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_GE(seconds, 1.5);
        EXPECT_EQ(testsupport::readFile(inFolder("x.mp4")), *file_);
    }
}

TEST_F(SwfdlOutput, StopInterruptsConnectionsWaitingForTheRate) {
    ChildProcess tool(SWFDL_TOOL, {"-d", dir_.path(), "--url", "--limit-rate", "10K", "-n", "4",
                                   "-o", "x", server_->url("/file.bin")});
    ASSERT_TRUE(tool.started());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(inFolder("file.bin")) && tool.running() &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(10000);
    ::usleep(500000);
    const auto stopped = std::chrono::steady_clock::now();
    tool.signal(SIGINT);
    ASSERT_TRUE(tool.wait(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 3s);
    EXPECT_EQ(tool.exitStatus(), 1) << tool.err();
    EXPECT_NE(tool.err().find("下载已中断"), std::string::npos) << tool.err();
}

} // namespace
