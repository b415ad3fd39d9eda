// The built command-line tool, run as a process against the scripted test server and
// against nginx, as a script and at a terminal.

#include "child_process.h"
#include "cli/progress_line.h"
#include "support/nginx_peer.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "terminal_process.h"
#include "tool_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::NginxPeer;
using testsupport::ScriptedServer;
using testsupport::TempFolder;
namespace fs = std::filesystem;

constexpr auto toolTimeout = 60s;

std::map<std::string, std::string> filesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = testsupport::readFile(entry.path().string());
    return files;
}

// Whether text holds pattern somewhere, where each "<n>" in the pattern stands for one or
// more digits and dots.
bool holdsNumberPattern(std::string_view text, std::string_view pattern) {
    const auto isNumberChar = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    const auto matchesAt = [&](std::size_t at) {
        std::string_view rest = pattern;
        while (!rest.empty()) {
            if (rest.starts_with("<n>")) {
                const std::size_t start = at;
                while (at < text.size() && isNumberChar(text[at]))
                    ++at;
                if (at == start)
                    return false;
                rest.remove_prefix(3);
                continue;
            }
            if (at >= text.size() || text[at] != rest.front())
                return false;
            ++at;
            rest.remove_prefix(1);
        }
        return true;
    };
    for (std::size_t at = 0; at < text.size(); ++at)
        if (matchesAt(at))
            return true;
    return false;
}

// The file of a connection that a slow server feeds a little at a time.
testsupport::ReplyScript slowReply(const std::string& content) {
    testsupport::ReplyScript script = testsupport::fileReply(content);
    script.dripChunk = 4096;
    script.dripDelay = 50ms;
    return script;
}

class SwfdlTool : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tool reads the proxy variables; the machine's own must not send these
        // loopback downloads elsewhere.
        tooltest::clearProxyVariables();
        video_ = new std::string(testsupport::patternBytes(3 * 1024 * 1024 + 7, 1));
        other_ = new std::string(testsupport::patternBytes(100 * 1024, 2));

        script_ = new ScriptedServer;
        script_->serve("/v/e/6/clip.mp4", testsupport::fileReply(*video_));
        script_->serve("/slow/e/6/clip.mp4", slowReply(*video_));
        // The first request (from the file's start) ends early, every one from further on
        // gets an error: most of the file never arrives.
        script_->on("/holes/e/6/clip.mp4", [](const testsupport::RecordedRequest& request, int) {
            if (request.rangeStart.value_or(0) > 0)
                return testsupport::statusReply(500);
            testsupport::ReplyScript part = testsupport::fileReply(*video_);
            part.closeAfterBodyBytes = 100000;
            return part;
        });
        testsupport::ReplyScript reset = testsupport::fileReply(*video_);
        reset.resetAfterBodyBytes = 50000;
        script_->serve("/reset/e/6/clip.mp4", reset);

        nginx_ = new NginxPeer;
        nginxStarted_ = nginx_->addFile("clip.mp4", *video_) &&
                        nginx_->addFile("other.bin", *other_) && nginx_->start();
    }
    static void TearDownTestSuite() {
        delete nginx_;
        delete script_;
        delete other_;
        delete video_;
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(SWFDL_TOOL)) << SWFDL_TOOL;
        ASSERT_TRUE(script_->waitUntilReady());
        ASSERT_TRUE(NginxPeer::installed()) << "nginx is missing: run scripts/install-deps.sh";
        ASSERT_TRUE(nginxStarted_) << nginx_->errorLog();
    }

    RunOutput run(const std::vector<std::string>& args) {
        return runProcess(SWFDL_TOOL, args, toolTimeout);
    }
    std::vector<std::string> into(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-d", dir_.path()});
        return args;
    }
    void emptyFolder() {
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            fs::remove_all(entry.path());
    }
    // dir_.path() ends in a separator already.
    std::string inFolder(const std::string& name) const { return dir_.path() + name; }

    // Sends Ctrl-C's signal once the tool has created its partial file, and waits for
    // the end.
    static void interruptOnceWritten(ChildProcess& tool, const std::string& partial) {
        ASSERT_TRUE(tool.started());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(partial) && tool.running() &&
               std::chrono::steady_clock::now() < deadline)
            ::usleep(10000);
        ASSERT_TRUE(fs::exists(partial)) << tool.err();
        tool.signal(SIGINT);
        ASSERT_TRUE(tool.wait(30s));
    }

    static std::string scriptedLink(const std::string& folder) {
        return script_->url("/" + folder + "/e/1/clip.swf");
    }
    static std::string nginxLink() { return nginx_->url("/clip.swf"); }

    TempFolder dir_;
    static std::string* video_;
    static std::string* other_;
    static ScriptedServer* script_;
    static NginxPeer* nginx_;
    static bool nginxStarted_;
};

std::string* SwfdlTool::video_ = nullptr;
std::string* SwfdlTool::other_ = nullptr;
ScriptedServer* SwfdlTool::script_ = nullptr;
NginxPeer* SwfdlTool::nginx_ = nullptr;
bool SwfdlTool::nginxStarted_ = false;

//--- The main road

TEST_F(SwfdlTool, ShareLinkBecomesTheNamedVideoFile) {
    const RunOutput result = run(into({"-o", "视频 clip", scriptedLink("v")}));
    EXPECT_EXIT_STATUS(result, 0);
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.count("视频 clip.mp4"), 1u);
    EXPECT_EQ(testsupport::firstDifference(files.at("视频 clip.mp4"), *video_), "");
    EXPECT_NE(result.err.find("下载完成：" + inFolder("视频 clip.mp4")), std::string::npos)
        << result.err;
    // The address was derived: ".swf" became ".mp4" and the byte after "/e/" a 6.
    EXPECT_FALSE(script_->requestsFor("/v/e/6/clip.mp4").empty());
}

TEST_F(SwfdlTool, PermanentRedirectOfTheVideoAddressIsFollowed) {
    script_->serve("/moved/e/6/clip.mp4",
                   testsupport::redirectReply(308, nginx_->url("/clip.mp4")));
    const RunOutput result = run(into({"-o", "moved", scriptedLink("moved")}));
    EXPECT_EXIT_STATUS(result, 0);
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.count("moved.mp4"), 1u);
    EXPECT_EQ(testsupport::firstDifference(files.at("moved.mp4"), *video_), "");
    EXPECT_EQ(result.err.find("返回号[308]"), std::string::npos) << result.err;
}

TEST_F(SwfdlTool, WithoutANameTheFileKeepsTheEngineName) {
    const RunOutput result = run(into({nginxLink()}));
    EXPECT_EXIT_STATUS(result, 0);
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.count("clip.mp4"), 1u);
    EXPECT_EQ(testsupport::firstDifference(files.at("clip.mp4"), *video_), "");
}

TEST_F(SwfdlTool, DirectAddressIsFetchedAsGivenAndQuietly) {
    for (const char* connections : {"1", "5"}) {
        SCOPED_TRACE(connections);
        emptyFolder();
        const RunOutput result =
            run(into({"--url", "-n", connections, "-q", "-o", "x", nginx_->url("/other.bin")}));
        EXPECT_EXIT_STATUS(result, 0);
        EXPECT_EQ(result.err, "");
        const auto files = filesIn(dir_.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files.count("x.mp4") && files.at("x.mp4") == *other_);
    }
}

// A connection of its own pays only for a part of a mebibyte or more: a smaller file comes
// whole over the connection that asked for it, and the server sends no byte twice. The first
// request asks for the first mebibyte alone; what the first part holds beyond it is asked
// for on its own.
TEST_F(SwfdlTool, SmallFilesComeOverOneConnectionAndLargerOnesInPartsOfAMebibyte) {
    struct Case {
        const char* path;
        std::size_t size;
        std::size_t requests;
    } cases[] = {
        {"/parts/small.bin", 256 * 1024,    1},
        {"/parts/two.bin",   (2 << 20) - 1, 2},
        {"/parts/three.bin", (3 << 20) + 5, 4},
        {"/parts/many.bin",  (9 << 20),     6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        emptyFolder();
        const std::string content = testsupport::patternBytes(c.size, 3);
        script_->serve(c.path, testsupport::fileReply(content));
        const std::int64_t sentBefore = script_->bodyBytesSent();
        const RunOutput result =
            run(into({"--url", "-n", "5", "-q", "-o", "x", script_->url(c.path)}));
        EXPECT_EXIT_STATUS(result, 0);
        const auto files = filesIn(dir_.path());
        ASSERT_EQ(files.count("x.mp4"), 1u);
        EXPECT_EQ(testsupport::firstDifference(files.at("x.mp4"), content), "");
        EXPECT_EQ(script_->requestsFor(c.path).size(), c.requests);
        // Without a validator, a connection that goes on where its last bytes ended asks
        // for the last 4 KiB of them again, to compare.
        EXPECT_GE(script_->bodyBytesSent() - sentBefore, static_cast<std::int64_t>(c.size));
        EXPECT_LE(script_->bodyBytesSent() - sentBefore, static_cast<std::int64_t>(c.size + 4096));
    }
}

//--- Same names

TEST_F(SwfdlTool, ExistingFinalNameIsReplacedOnlyWhenAskedTo) {
    struct Case {
        std::vector<std::string> option;
        bool replaced;
    };
    const Case cases[] = {
        {{"--replace"}, true },
        {{"--keep"},    false},
        {{},            false}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.option));
        emptyFolder();
        testsupport::writeFile(inFolder("x.mp4"), "old");
        std::vector<std::string> args = into({"-o", "x", nginxLink()});
        args.insert(args.begin(), c.option.begin(), c.option.end());
        const RunOutput result = run(args);
        EXPECT_EXIT_STATUS(result, 0);

        const auto files = filesIn(dir_.path());
        if (c.replaced) {
            EXPECT_EQ(files.size(), 1u);
            EXPECT_TRUE(files.at("x.mp4") == *video_);
            continue;
        }
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files.at("x.mp4"), "old");
        const std::string numbered = std::prev(files.end())->first;
        ASSERT_TRUE(numbered.starts_with("x_") && numbered.ends_with(".mp4")) << numbered;
        const std::string number = numbered.substr(2, numbered.size() - 6);
        ASSERT_TRUE(holdsNumberPattern(number, "<n>") && number.find('.') == std::string::npos)
            << numbered;
        EXPECT_GE(std::stoi(number), 1);
        EXPECT_LE(std::stoi(number), 1000);
        EXPECT_TRUE(files.at(numbered) == *video_);
        EXPECT_NE(result.err.find(inFolder(numbered)), std::string::npos) << result.err;
    }
}

TEST_F(SwfdlTool, EngineRenamesBesideItsOwnNameAndLeavesTheOldFile) {
    testsupport::writeFile(inFolder("clip.mp4"), "old");
    const RunOutput result = run(into({nginxLink()}));
    EXPECT_EXIT_STATUS(result, 0);
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("clip.mp4"), "old");
    ASSERT_EQ(files.count("clip(1).mp4"), 1u);
    EXPECT_TRUE(files.at("clip(1).mp4") == *video_);
    EXPECT_NE(result.err.find(inFolder("clip(1).mp4")), std::string::npos) << result.err;
}

TEST_F(SwfdlTool, EngineNameThatIsTheFinalNameStaysWhole) {
    // With --replace a final name taken by the download itself must not be deleted.
    const RunOutput result = run(into({"--replace", "-o", "clip", nginxLink()}));
    EXPECT_EXIT_STATUS(result, 0);
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.count("clip.mp4") && files.at("clip.mp4") == *video_);
}

//--- Downloads that do not finish

TEST_F(SwfdlTool, FailedDownloadLeavesNothingAtTheFinalName) {
    const RunOutput result = run(into({"-v", "-o", "x", nginx_->url("/e/1/missing.swf")}));
    EXPECT_EXIT_STATUS(result, 1);
    EXPECT_TRUE(filesIn(dir_.path()).empty());
    EXPECT_NE(result.err.find("下载失败，没有写入任何文件"), std::string::npos) << result.err;
    // -v shows the engine's log lines with their time text.
    EXPECT_TRUE(holdsNumberPattern(result.err, "<n>年<n>月<n>日")) << result.err;
}

TEST_F(SwfdlTool, ServerTextReachesTheTerminalWithoutItsControlCharacters) {
    // A redirect target is quoted in the engine's log; an escape in it could recolour or
    // clear the user's terminal.
    script_->serve("/escape.mp4",
                   testsupport::redirectReply(302, "http://a\x1b[2Jred.invalid/x\x07.mp4"));
    const RunOutput result = run(into({"-v", "--url", script_->url("/escape.mp4")}));
    EXPECT_EXIT_STATUS(result, 1);
    EXPECT_NE(result.err.find("重定向到 [http://a?[2Jred.invalid/x?.mp4]"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.err.find('\x07'), std::string::npos);
    EXPECT_NE(result.err.find("原因："), std::string::npos) << result.err;
}

TEST_F(SwfdlTool, ServerFileNameReachesTheTerminalWithoutC1OrBidiControls) {
    // U+009B is a one-character CSI; U+202E turns the rest of the line around.
    const std::string name = "a\xc2\x9b"
                             "31mb\xe2\x80\xae"
                             "4pm.exe";
    testsupport::ReplyScript named = testsupport::fileReply(*other_);
    named.extraHeaders = "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    script_->serve("/c1name.mp4", named);
    const RunOutput result = run(into({"-v", "--url", script_->url("/c1name.mp4")}));
    EXPECT_EXIT_STATUS(result, 0);
    EXPECT_TRUE(fs::exists(inFolder(name))); // the file keeps the name the server gave
    EXPECT_NE(result.err.find("下载完成：" + inFolder("a?31mb?4pm.exe")), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("filename=\"a?31mb?4pm.exe\""), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(result.err.find("\xe2\x80\xae"), std::string::npos);

    // The reason line, printed even with -q, quotes server text too.
    script_->serve("/c1redirect.mp4", testsupport::redirectReply(302, "http://a\xc2\x9b"
                                                                      "2Jb.invalid/x.mp4"));
    const RunOutput failed =
        run(into({"-q", "--retries", "0", "--url", script_->url("/c1redirect.mp4")}));
    EXPECT_EXIT_STATUS(failed, 1);
    EXPECT_NE(failed.err.find("原因："), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("a?2Jb.invalid"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("\xc2\x9b"), std::string::npos) << failed.err;
}

// A login in the address goes to the server as Basic authorization, and nowhere as text:
// not in the request line or Host, not in the record beside the partial file, not in what
// the tool prints; -c still finds the record.
TEST_F(SwfdlTool, LoginInTheAddressIsSentAsAuthorizationAndNeverShown) {
    auto healed = std::make_shared<std::atomic<bool>>(false);
    script_->on("/auth/clip.mp4", [healed](const testsupport::RecordedRequest& request, int) {
        if (request.header("Authorization") != "Basic dXNlcjpzM2NyZXQ=") // "user:s3cret"
            return testsupport::statusReply(403);
        testsupport::ReplyScript file = testsupport::fileReply(*video_);
        file.entityTag = "\"v1\"";
        if (*healed)
            return file;
        if (request.rangeStart.value_or(0) > 0)
            return testsupport::statusReply(500);
        file.closeAfterBodyBytes = 100000;
        return file;
    });
    const std::string address =
        "http://user:s3cret@127.0.0.1:" + std::to_string(script_->port()) + "/auth/clip.mp4";
    const std::size_t before = script_->requests().size();
    const RunOutput cut = run(into({"-v", "--retries", "0", "--url", "-o", "x", address}));
    EXPECT_EXIT_STATUS(cut, 1);
    ASSERT_TRUE(fs::exists(inFolder("clip.mp4.swfdl"))) << cut.err;
    const std::string record = testsupport::readFile(inFolder("clip.mp4.swfdl"));
    EXPECT_NE(record.find("http://127.0.0.1:"), std::string::npos) << record;
    *healed = true;
    const RunOutput resumed = run(into({"-c", "--url", "-o", "x", address}));
    EXPECT_EXIT_STATUS(resumed, 0);
    EXPECT_TRUE(testsupport::readFile(inFolder("x.mp4")) == *video_);
    EXPECT_NE(resumed.err.find("继续下载未完成的文件："), std::string::npos) << resumed.err;

    const auto requests = script_->requests();
    ASSERT_GT(requests.size(), before);
    for (std::size_t i = before; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].raw);
        EXPECT_TRUE(requests[i].raw.starts_with("GET /auth/clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1:"));
        EXPECT_EQ(requests[i].raw.find("s3cret"), std::string::npos);
    }
    EXPECT_NE(cut.err.find("用 -c 重新运行同一命令可继续下载\n"), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("Authorization: Basic ***"), std::string::npos) << cut.err;
    for (const std::string& text : {record, cut.out, cut.err, resumed.out, resumed.err}) {
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(text.find("dXNlcjpzM2NyZXQ="), std::string::npos) << text;
    }
}

TEST_F(SwfdlTool, IncompleteDownloadStaysWhereTheEngineWroteIt) {
    const RunOutput result =
        run(into({"--retries", "0", "--replace", "-o", "x", scriptedLink("holes")}));
    EXPECT_EXIT_STATUS(result, 1);
    const auto files = filesIn(dir_.path());
    // The partial file, and the record from which -c goes on with it.
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(files.count("clip.mp4"), 1u);
    ASSERT_EQ(files.count("clip.mp4.swfdl"), 1u);
    EXPECT_NE(files.at("clip.mp4"), *video_);
    EXPECT_NE(result.err.find("下载未完成，已下载的部分保存在：" + inFolder("clip.mp4")),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("用 -c 重新运行同一命令可继续下载：" + std::string(SWFDL_TOOL) +
                              " -c -d " + dir_.path()),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("下载完成"), std::string::npos) << result.err;
}

TEST_F(SwfdlTool, RetryBudgetComesFromTheCommandLine) {
    // The engine waits 5 seconds before a retry; with no retries allowed the failures
    // end the download at once.
    struct Case {
        std::string address;
        std::string message;
    };
    const Case cases[] = {
        {script_->url("/reset/e/6/clip.mp4"),                                        "下载未完成，已下载的部分保存在："},
        {"http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/a.mp4",
         "下载失败，没有写入任何文件"                                                                                     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        emptyFolder();
        const auto started = std::chrono::steady_clock::now();
        const RunOutput result = run(into({"--retries", "0", "--url", "-o", "x", c.address}));
        EXPECT_EXIT_STATUS(result, 1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("原因："), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(inFolder("x.mp4")));
    }
}

TEST_F(SwfdlTool, InterruptStopsTheDownloadAndKeepsThePartialFile) {
    ChildProcess tool(SWFDL_TOOL, into({"-o", "x", scriptedLink("slow")}));
    const std::string partial = inFolder("clip.mp4");
    ASSERT_NO_FATAL_FAILURE(interruptOnceWritten(tool, partial));
    EXPECT_EQ(tool.exitStatus(), 1) << tool.err();
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 2u); // the partial file and its record
    EXPECT_EQ(files.count("clip.mp4.swfdl"), 1u);
    EXPECT_EQ(files.at("clip.mp4").size(), video_->size());
    EXPECT_NE(files.at("clip.mp4"), *video_);
    EXPECT_NE(tool.err().find("下载已中断"), std::string::npos) << tool.err();
    EXPECT_NE(tool.err().find("下载未完成，已下载的部分保存在：" + partial), std::string::npos)
        << tool.err();
}

//--- Refusals

TEST_F(SwfdlTool, RejectedLinksAndBadOptionsExitWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{""},                                              "请先输入网址"                     },
        {{},                                                "请先输入网址"                     },
        {{"   "},                                           "网址错误，请输入swf分享链接"},
        {{"httpss://127.0.0.1/a.swf"},                      "网址错误，请输入swf分享链接"},
        {{"https://127.0.0.1/a.swf?x"},                     "网址错误，请输入swf分享链接"},
        {{"http://127.0.0.1/a.swf?x"},                      "网址错误，请输入swf分享链接"},
        {{"--url", ""},                                     "请先输入网址"                     },
        {{"--url", "127.0.0.1/a.mp4"},                      "下载地址无效：127.0.0.1/a.mp4"   },
        {{"--replace", "--keep", "http://127.0.0.1/a.swf"}, "--replace"                              },
        {{"-n", "0", "http://127.0.0.1/a.swf"},             "--connections"                          },
        {{"-o", "", "http://127.0.0.1/a.swf"},              "请输入文件名！"                  },
        {{"--no-such-option", "http://127.0.0.1/a.swf"},    "--no-such-option"                       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunOutput result = run(into(c.args));
        EXPECT_EXIT_STATUS(result, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    const RunOutput missingFolder = run({"-d", inFolder("none"), nginxLink()});
    EXPECT_EXIT_STATUS(missingFolder, 2);
    EXPECT_NE(missingFolder.err.find("保存目录不存在："), std::string::npos);
    EXPECT_TRUE(filesIn(dir_.path()).empty());
}

TEST_F(SwfdlTool, FinalNameTheFolderCannotHoldIsRefusedBeforeTheFirstRequest) {
    fs::create_directory(inFolder("sub"));
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"sub/a",                                  "文件名不能含有“/”：sub/a"},
        {                        "/tmp/a", "文件名不能含有“/”：/tmp/a"                                      },
        { std::string(NAME_MAX - 3,  'a'),                                        "文件名太长，无法保存：aaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t requests = script_->requestsFor("/v/e/6/clip.mp4").size();
        const RunOutput result = run(into({"-o", c.name, scriptedLink("v")}));
        EXPECT_EXIT_STATUS(result, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(script_->requestsFor("/v/e/6/clip.mp4").size(), requests);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
        EXPECT_TRUE(fs::is_empty(inFolder("sub")));
    }
    // The longest name that fits is taken.
    const std::string longest(NAME_MAX - 4, 'a');
    const RunOutput result = run(into({"-q", "--url", "-o", longest, nginx_->url("/other.bin")}));
    EXPECT_EXIT_STATUS(result, 0);
    EXPECT_TRUE(fs::exists(inFolder(longest + ".mp4")));
}

//--- Lists of links

// The list's own faults fail their entries only: a missing file, a rejected link, a line
// with control characters and a name with a slash are each told in the summary, and the
// good entries around them are downloaded under their names.
TEST_F(SwfdlTool, ListRunsEveryEntryAndSummarisesTheFailures) {
    const std::string missing = nginx_->url("/e/1/missing.swf");
    const std::string list = "# two videos and some faults\r\n" + scriptedLink("v") +
                             "  第一 集 \r\n"
                             "\r\n" +
                             missing +
                             " two\r\n"
                             "http://127.0.0.1/a.swf?x\r\n" +
                             nginxLink() + " \x1b[2J\r\n" + nginxLink() + " sub/x\r\n" +
                             nginxLink() + "\r\n";
    ASSERT_TRUE(testsupport::writeFile(inFolder("list.txt"), list));
    const RunOutput result = run(into({"-i", inFolder("list.txt")}));
    EXPECT_EXIT_STATUS(result, 1);
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 3u) << result.err;
    EXPECT_TRUE(files.count("第一 集.mp4") && files.at("第一 集.mp4") == *video_);
    EXPECT_TRUE(files.count("clip.mp4") && files.at("clip.mp4") == *video_);

    const std::vector<std::string> expected = {
        "[1/6] " + scriptedLink("v") + "\n",
        "[6/6] " + nginxLink() + "\n",
        "共 6 个下载：成功 2 个，失败 4 个\n"
        "  [2] " +
            missing +
            "：下载失败，没有写入任何文件；原因：出现错误：服务器返回 404 Not Found\n"
            "  [3] http://127.0.0.1/a.swf?x：网址错误，请输入swf分享链接\n"
            "  [4] 链接列表第 6 行：含有控制字符，无法使用\n"
            "  [5] " +
            nginxLink() + "：文件名不能含有“/”：sub/x\n",
    };
    for (const std::string& text : expected)
        EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << result.err;
    EXPECT_EQ(result.err.find("\x1b[2J"), std::string::npos)
        << "a line's control characters reach the terminal";
}

TEST_F(SwfdlTool, LinksFromArgumentsAndStandardInputAllSucceed) {
    const std::string input = scriptedLink("v") + " b\n# done\n";
    RunOutput result =
        runProcess(SWFDL_TOOL, into({"--replace", nginxLink(), "-i", "-"}), toolTimeout, input);
    EXPECT_EXIT_STATUS(result, 0);
    auto files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 2u) << result.err;
    EXPECT_TRUE(files.count("clip.mp4") && files.at("clip.mp4") == *video_);
    EXPECT_TRUE(files.count("b.mp4") && files.at("b.mp4") == *video_);
    // The arguments come first, then the list.
    const std::size_t first = result.err.find("[1/2] " + nginxLink());
    EXPECT_NE(first, std::string::npos) << result.err;
    EXPECT_NE(result.err.find("[2/2] " + scriptedLink("v"), first), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("共 2 个下载：成功 2 个，失败 0 个"), std::string::npos)
        << result.err;

    // Quiet and all well: not a word. -o names a list's only link, over the list's name.
    emptyFolder();
    result = runProcess(SWFDL_TOOL, into({"-q", "--url", "-o", "x", "-i", "-"}), toolTimeout,
                        nginx_->url("/other.bin") + " y\n");
    EXPECT_EXIT_STATUS(result, 0);
    EXPECT_EQ(result.err, "");
    files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.count("x.mp4") && files.at("x.mp4") == *other_);
}

TEST_F(SwfdlTool, ListsThatCannotRunAreUsageErrors) {
    ASSERT_TRUE(testsupport::writeFile(inFolder("one.txt"), nginxLink() + "\n"));
    ASSERT_TRUE(testsupport::writeFile(inFolder("empty.txt"), "# nothing yet\n\n"));
    fs::create_directory(inFolder("folder.txt"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"-o", "x", nginxLink(), nginxLink()},               "-o 只能用于一个链接"                                 },
        {{"-o", "x", nginxLink(), "-i", inFolder("one.txt")}, "-o 只能用于一个链接"                                 },
        {{"-i", inFolder("none.txt")},                        "无法读取链接列表：" + inFolder("none.txt") + "（"  },
        {{"-i", inFolder("folder.txt")},                      "无法读取链接列表：" + inFolder("folder.txt") + "（"},
        {{"-i", inFolder("empty.txt")},                       "链接列表中没有链接：" + inFolder("empty.txt")      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunOutput result = run(into(c.args));
        EXPECT_EXIT_STATUS(result, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3)
            << "nothing was downloaded";
    }
}

TEST_F(SwfdlTool, InterruptStopsTheListAndSummarisesWhatWasDone) {
    const std::size_t laterRequests = script_->requestsFor("/v/e/6/clip.mp4").size();
    const std::string input = scriptedLink("slow") + "\n" + scriptedLink("v") + " later\n";
    ChildProcess tool(SWFDL_TOOL, into({"-i", "-"}), true, input);
    const std::string partial = inFolder("clip.mp4");
    ASSERT_NO_FATAL_FAILURE(interruptOnceWritten(tool, partial));
    EXPECT_EQ(tool.exitStatus(), 1) << tool.err();
    EXPECT_NE(tool.err().find("共 2 个下载：成功 0 个，失败 1 个，未开始 1 个\n  [1] " +
                              scriptedLink("slow") + "：下载已中断。下载未完成"),
              std::string::npos)
        << tool.err();
    EXPECT_EQ(script_->requestsFor("/v/e/6/clip.mp4").size(), laterRequests);
    EXPECT_FALSE(fs::exists(inFolder("later.mp4")));
}

//--- Waiting before a retry

using tooltest::ScopedVariable;

// A refused port: the connection waits 1.5 s before each of its two retries, and the
// progress line tells each retry with the engine's error. Ticks come every second, so
// each wait is seen once at least.
TEST_F(SwfdlTool, WaitingLineTellsTheRetryAndWhyInEveryForm) {
    const ScopedVariable retryWait("SWFDL_TEST_RETRY_WAIT_MS", "1500");
    const std::string port = std::to_string(testsupport::unusedPort());
    const std::string address = "http://127.0.0.1:" + port + "/a.mp4";
    const std::string cause = "连接 [127.0.0.1:" + port + "]失败";
    const std::vector<std::string> args = into({"--retries", "2", "--url", "-o", "x", address});

    const RunOutput plain = run(args);
    EXPECT_EXIT_STATUS(plain, 1);
    for (const char* retry : {"1", "2"})
        EXPECT_NE(plain.err.find("文件总大小 未知 已下载 0KB 速度 0kb/秒 等待第 " +
                                 std::string(retry) + " 次重试：" + cause + "\n"),
                  std::string::npos)
            << plain.err;
    EXPECT_NE(plain.err.find("原因：" + cause), std::string::npos) << plain.err;

    TerminalProcess terminal(SWFDL_TOOL, args);
    ASSERT_TRUE(terminal.wait(toolTimeout)) << terminal.output();
    EXPECT_EQ(terminal.exitStatus(), 1);
    for (const char* retry : {"1", "2"})
        EXPECT_NE(terminal.output().find("\rx.mp4  0 B  等待第 " + std::string(retry) +
                                         " 次重试：" + cause + "\x1b[K"),
                  std::string::npos)
            << terminal.output();

    const RunOutput quiet = run(into({"-q", "--retries", "1", "--url", "-o", "x", address}));
    EXPECT_EXIT_STATUS(quiet, 1);
    EXPECT_EQ(quiet.err.find("等待"), std::string::npos) << quiet.err;
}

//--- At a terminal

TEST_F(SwfdlTool, TerminalAsksBeforeDownloadingBesideAnExistingFile) {
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        emptyFolder();
        testsupport::writeFile(inFolder("clip.mp4"), "old");
        TerminalProcess tool(SWFDL_TOOL, into({nginxLink()}));
        ASSERT_TRUE(tool.waitFor("文件已存在,继续下载吗? [y/n]", 20s)) << tool.output();
        tool.type(std::string(answer) + "\n");
        ASSERT_TRUE(tool.wait(toolTimeout)) << tool.output();

        const auto files = filesIn(dir_.path());
        EXPECT_EQ(files.at("clip.mp4"), "old");
        if (answer[0] == 'y') {
            EXPECT_EQ(tool.exitStatus(), 0) << tool.output();
            ASSERT_EQ(files.size(), 2u);
            EXPECT_TRUE(files.at("clip(1).mp4") == *video_);
        } else {
            EXPECT_EQ(tool.exitStatus(), 1) << tool.output();
            EXPECT_EQ(files.size(), 1u);
            EXPECT_NE(tool.output().find("下载失败，没有写入任何文件"), std::string::npos);
        }
    }
}

TEST_F(SwfdlTool, TerminalAsksBeforeReplacingTheFinalName) {
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        emptyFolder();
        testsupport::writeFile(inFolder("x.mp4"), "old");
        TerminalProcess tool(SWFDL_TOOL, into({"-o", "x", nginxLink()}));
        ASSERT_TRUE(tool.waitFor("是否替换同名文件", toolTimeout)) << tool.output();
        tool.type(std::string(answer) + "\n");
        ASSERT_TRUE(tool.wait(toolTimeout)) << tool.output();
        EXPECT_EQ(tool.exitStatus(), 0) << tool.output();

        const auto files = filesIn(dir_.path());
        if (answer[0] == 'y') {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_TRUE(files.at("x.mp4") == *video_);
        } else {
            ASSERT_EQ(files.size(), 2u);
            EXPECT_EQ(files.at("x.mp4"), "old");
        }
    }
}

// Ctrl-C at the replace question is a stop: neither file is renamed over, the status is 1
// and the message says where the download is.
TEST_F(SwfdlTool, CtrlCAtTheReplaceQuestionStopsAndKeepsBothFiles) {
    testsupport::writeFile(inFolder("x.mp4"), "old");
    TerminalProcess tool(SWFDL_TOOL, into({"-o", "x", nginxLink()}));
    ASSERT_TRUE(tool.waitFor("是否替换同名文件", toolTimeout)) << tool.output();
    tool.type("\x03");
    ASSERT_TRUE(tool.wait(toolTimeout)) << tool.output();
    EXPECT_EQ(tool.exitStatus(), 1) << tool.output();
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("x.mp4"), "old");
    EXPECT_TRUE(files.at("clip.mp4") == *video_);
    EXPECT_NE(tool.output().find("下载已中断"), std::string::npos) << tool.output();
    EXPECT_NE(tool.output().find(inFolder("clip.mp4")), std::string::npos) << tool.output();
}

// A UTF-8 link whose ".swf" follows a three-byte character gives
// the video, not the player file saved under the video's name.
TEST_F(SwfdlTool, Utf8ShareLinkGivesTheVideoAddress) {
    script_->serve("/v/\xE4\xB8\xAD.swf", testsupport::fileReply("player file"));
    script_->serve("/v/\xE4\xB8\xAD.mp4", testsupport::fileReply(*other_));
    const RunOutput result = run(into({"-o", "y", script_->url("/v/\xE4\xB8\xAD.swf")}));
    EXPECT_EXIT_STATUS(result, 0);
    const auto files = filesIn(dir_.path());
    ASSERT_EQ(files.count("y.mp4"), 1u);
    EXPECT_TRUE(files.at("y.mp4") == *other_);
    EXPECT_TRUE(script_->requestsFor("/v/\xE4\xB8\xAD.swf").empty());
}

TEST_F(SwfdlTool, TerminalProgressIsOneLineRedrawnEverySecond) {
    TerminalProcess tool(SWFDL_TOOL, into({"-o", "x", scriptedLink("slow")}));
    const std::string start = "\rx.mp4  ";
    ASSERT_TRUE(tool.waitFor(start, 20s)) << tool.output();
    const std::size_t first = tool.output().find(start);
    std::size_t second = std::string::npos;
    EXPECT_TRUE(tool.waitUntil(
        [&](const std::string& output) {
        second = output.find(start, first + 1);
        return second != std::string::npos;
        },
        5s))
        << tool.output();
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(tool.output().substr(first, second - first).find('\n'), std::string::npos)
        << "no line feed while the line is redrawn";

    // The second drawing: name, percentage and bar, amount of the whole in binary units,
    // speed, time left and the connections receiving, within the terminal's 100 columns.
    const std::string drawn = tool.output().substr(second + 1);
    const std::string line = drawn.substr(0, drawn.find("\x1b[K"));
    EXPECT_TRUE(line.starts_with("x.mp4  ")) << line;
    EXPECT_TRUE(holdsNumberPattern(line, " <n>% [")) << line;
    const std::size_t bar = line.find("% [");
    ASSERT_NE(bar, std::string::npos);
    const std::string barText = line.substr(bar + 3, line.find(']', bar) - bar - 3);
    EXPECT_GE(barText.size(), 10u);
    EXPECT_EQ(barText.find_first_not_of("#-"), std::string::npos) << line;
    EXPECT_NE(line.find(" / 3.0 MiB  "), std::string::npos) << line;
    EXPECT_TRUE(holdsNumberPattern(line, "iB/秒  剩余 ")) << line;
    EXPECT_TRUE(line.ends_with("连接 1") || line.ends_with("连接 2") || line.ends_with("连接 3") ||
                line.ends_with("连接 4") || line.ends_with("连接 5"))
        << line;
    EXPECT_LE(displayWidth(line), 99) << line;

    tool.type("\x03"); // Ctrl-C at the terminal
    ASSERT_TRUE(tool.wait(30s)) << tool.output();
    EXPECT_EQ(tool.exitStatus(), 1) << tool.output();
    // The closing line tells how far it got, before the message that it was stopped.
    const std::size_t closing = tool.output().find("\rx.mp4  已下载 ");
    ASSERT_NE(closing, std::string::npos) << tool.output();
    EXPECT_TRUE(holdsNumberPattern(tool.output().substr(closing), " / 3.0 MiB  用时 <n>秒  平均 "))
        << tool.output();
    EXPECT_NE(tool.output().find("下载已中断", closing), std::string::npos) << tool.output();
    EXPECT_FALSE(fs::exists(inFolder("x.mp4")));
}

TEST_F(SwfdlTool, TerminalClosingLineGivesSizeTimeAndAverageSpeed) {
    TerminalProcess tool(SWFDL_TOOL, into({"-o", "片名", nginxLink()}));
    ASSERT_TRUE(tool.wait(toolTimeout)) << tool.output();
    EXPECT_EQ(tool.exitStatus(), 0) << tool.output();
    const std::size_t closing = tool.output().find("\r片名.mp4  3.0 MiB  用时 ");
    ASSERT_NE(closing, std::string::npos) << tool.output();
    const std::string rest = tool.output().substr(closing);
    EXPECT_TRUE(holdsNumberPattern(rest, "3.0 MiB  用时 <n>秒  平均 <n> ")) << rest;
    // The closing line stays, and the result follows on a line of its own.
    EXPECT_TRUE(holdsNumberPattern(rest, "iB/秒\x1b[K\r\n下载完成：")) << rest;
}

} // namespace
