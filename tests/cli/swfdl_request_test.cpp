// The built tool's header lines and cookies (-H, --user-agent, --referer, --load-cookies)
// on the wire, against the scripted server and against nginx that checks them; and the
// name a signed address gives.

#include "child_process.h"
#include "tool_checks.h"
#include "support/nginx_peer.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using testsupport::NginxPeer;
using testsupport::ScriptedServer;
namespace fs = std::filesystem;

// Runs the built tool against a ScriptedServer, which records every request it receives, and
// against nginx, and checks what goes onto the wire from -H, --user-agent, --referer and
// --load-cookies. Lines and cookies must follow redirects, ranged parts and retries, but not carry
// host-bound values to another host. Bad options must be refused with exit status 2 before any
// request, and broken cookie lines are skipped with a warning. A signed address must give its file
// name without the query, and a guarded nginx file must let in only runs with the right Referer,
// agent and cookie. run adds the folder and --url in front of each test's arguments, and
// cookieFile writes the cookie file that tests pass in.
constexpr auto toolTimeout = 60s;

// Retries at once, so that a cut connection comes back within the test.
class QuickRetries {
public:
    // Lives for one test's scope: the constructor makes retries wait zero milliseconds and the
    // destructor removes the setting, so later tests keep the normal wait.
    QuickRetries() { ::setenv("SWFDL_TEST_RETRY_WAIT_MS", "0", 1); }
    ~QuickRetries() { ::unsetenv("SWFDL_TEST_RETRY_WAIT_MS"); }
};

class SwfdlRequest : public testing::Test {
protected:
    // Headers and cookies must follow range requests, so small files split too.
    const tooltest::SplitsSmallFiles splits_;

    void SetUp() override {
        ASSERT_TRUE(fs::exists(SWFDL_TOOL)) << SWFDL_TOOL;
        // server_ is built with the fixture; each test adds its own replies to it before running
        // the tool.
        ASSERT_TRUE(server_.waitUntilReady());
    }

    RunOutput run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-d", dir_.path(), "--url"});
        return runProcess(SWFDL_TOOL, args, toolTimeout);
    }

    std::string cookieFile(const std::string& text) {
        const std::string path = dir_.file("cookies.txt");
        // EXPECT rather than ASSERT, so the path is still returned after a failed write.
        EXPECT_TRUE(testsupport::writeFile(path, text));
        return path;
    }

    testsupport::TempFolder dir_;
    ScriptedServer server_;
};

TEST_F(SwfdlRequest, LinesAndCookiesFollowRangesAndRetriesButNotToAnotherHost) {
    QuickRetries quick;
    ScriptedServer cdn;
    ASSERT_TRUE(cdn.waitUntilReady());
    const std::string content = testsupport::patternBytes(600 * 1024, 3);
    // The first reply is cut, so that its connection asks again with a range.
    testsupport::ReplyScript cut = testsupport::fileReply(content);
    // The connection is reset after 100 KiB of the 600 KiB body, forcing a ranged retry that must
    // carry the same lines.
    cut.resetAfterBodyBytes = 100 * 1024;
    // The path first answers with the cut reply and then with the whole one.
    cdn.serveSequence("/b.mp4", {cut, testsupport::fileReply(content)});
    // "localhost" is another host to the cookie and login rules than 127.0.0.1.
    server_.serve("/a.mp4", testsupport::redirectReply(
                                302, "http://localhost:" + std::to_string(cdn.port()) + "/b.mp4"));
    // Netscape format: domain, subdomains flag, path, secure, expiry, name, value. The
    // "#HttpOnly_" prefix marks an HttpOnly cookie for localhost, not a comment, so sid belongs to
    // server_ and edge to cdn.
    const std::string cookies = cookieFile("# Netscape HTTP Cookie File\n"
                                           "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tmine\n"
                                           "#HttpOnly_localhost\tFALSE\t/\tFALSE\t0\tedge\tok\n");

    const RunOutput result =
        run({"-q", "-n", "3", "-o", "x", "-H", "Authorization: Bearer secret", "-H", "X-Token: t1",
             "--user-agent", "Player/2", "--referer", "https://site.example/watch",
             "--load-cookies", cookies, server_.url("/a.mp4")});

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::fileDifference(dir_.file("x.mp4"), content), "");
    const auto requests = server_.requests();
    // The redirect leaves the first host after one request, which must carry its own cookie and
    // the -H lines.
    ASSERT_EQ(requests.size(), 1u);
    const auto& first = requests[0];
    EXPECT_EQ(first.header("Authorization"), "Bearer secret");
    EXPECT_EQ(first.header("Cookie"), "sid=mine");
    EXPECT_EQ(first.header("X-Token"), "t1");
    const auto moved = cdn.requests();
    int ranged = 0;
    for (const auto& request : moved) {
        SCOPED_TRACE(request.raw);
        EXPECT_EQ(request.header("X-Token"), "t1");
        EXPECT_EQ(request.header("User-Agent"), "Player/2");
        EXPECT_EQ(request.header("Referer"), "https://site.example/watch");
        EXPECT_EQ(request.header("Cookie"), "edge=ok");
        // Authorization from -H is dropped on the other host, while X-Token, the agent and the
        // referer are kept.
        EXPECT_EQ(request.header("Authorization"), "");
        // The first host's cookie value must appear nowhere in the second host's requests.
        EXPECT_EQ(request.raw.find("mine"), std::string::npos);
        ranged += request.rangeStart ? 1 : 0;
    }
    // The two other connections and at least one retry of the cut one.
    EXPECT_GE(ranged, 3) << moved.size() << " requests";
}

TEST_F(SwfdlRequest, LinesThatCouldSplitARequestOrAreMalformedAreRefusedBeforeAnyRequest) {
    server_.serve("/a.mp4", testsupport::fileReply("data"));
    // A lone \r inside a line could split the Cookie header, so the whole file is refused; \r\n
    // line ends are accepted by the next test.
    const std::string withBreak = cookieFile("h\tFALSE\t/\tFALSE\t0\ta\t1\rCookie: b=2\n");
    struct Case {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"-H", "X-A: 1\r\nX-B: 2"},                   "含有回车、换行或空字符"                               },
        {{"-H", "X-A: 1\nHost: evil"},                 "含有回车、换行或空字符"                               },
        {{"--user-agent", "Player\r\nX-B: 2"},         "含有回车、换行或空字符"                               },
        {{"--referer", "http://r.example/\n"},         "含有回车、换行或空字符"                               },
        {{"-H", "X-A 1"},                              "应写成“名称: 值”"                                      },
        {{"-H", ": 1"},                                "名称为空或含有无效字符"                               },
        {{"-H", "X A: 1"},                             "名称为空或含有无效字符"                               },
        {{"-H", "Range: bytes=0-"},                    "这个请求头由下载程序自己设置"                      },
        {{"--load-cookies", withBreak},                "Cookie 文件第 1 行含有回车或空字符，无法使用："},
        {{"--load-cookies", dir_.file("missing.txt")}, "无法读取 Cookie 文件："                                   },
        {{"--load-cookies", dir_.path()},              "无法读取 Cookie 文件："                                   },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", "x", server_.url("/a.mp4")});
        const RunOutput result = run(args);
        // Status 2 marks an option refused before downloading, as opposed to the 1 of a failed
        // download.
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // Every case stopped before the network, so the server never saw a request.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SwfdlRequest, CookieLinesThatAreNotCookiesAreNamedAndPassedOver) {
    server_.serve("/a.mp4", testsupport::fileReply("data"));
    const std::string cookies = cookieFile("127.0.0.1\tFALSE\t/\tFALSE\t0\ta\t1\r\n"
                                           "not a cookie\r\n"
                                           "127.0.0.1\tFALSE\t/\tFALSE\t1\told\tx\r\n");
    const RunOutput result = run({"-o", "x", "--load-cookies", cookies, server_.url("/a.mp4")});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("Cookie 文件第 2 行不是有效的 Cookie，已跳过：" + cookies),
              std::string::npos)
        << result.err;
    // The first part is one byte here, as small files split: the rest is asked for after it.
    ASSERT_EQ(server_.requests().size(), 2u);
    EXPECT_EQ(server_.requests()[0].header("Cookie"), "a=1"); // the expired one left out
}

TEST_F(SwfdlRequest, ASignedAddressNamesTheFileWithoutItsQuery) {
    struct Case {
        const char* target;
        const char* name;
    } cases[] = {
        {"/v/clip.mp4?token=abc&expires=1700000000", "clip.mp4"  },
        {"/v/%E7%89%87%E5%90%8D.mp4?sig=a%2Fb",      "片名.mp4"},
        {"/v/plain.mp4",                             "plain.mp4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        server_.serve(c.target, testsupport::fileReply("data"));
        // Without -o, the name comes from the last path segment, with the query dropped and
        // percent escapes decoded to UTF-8.
        const RunOutput result = run({"-q", server_.url(c.target)});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(testsupport::readFile(dir_.file(c.name)), "data");
    }
}

// A video host's check as nginx makes it: Referer, User-Agent and a logged-in cookie, on
// every request, the ranged ones of five connections included.
TEST_F(SwfdlRequest, NginxThatChecksRefererAgentAndCookieLetsOnlyTheRightRequestsIn) {
    if (!NginxPeer::installed())
        GTEST_SKIP() << "no " << NginxPeer::program;
    NginxPeer nginx;
    const std::string content = testsupport::patternBytes(2 * 1024 * 1024 + 7, 5);
    ASSERT_TRUE(nginx.addFile("guarded.mp4", content));
    // Only requests with the referer part, this exact agent and session=s3cret get the file; the
    // other cookie in the file must not stand in the way.
    nginx.guard("/guarded.mp4", "site.example/watch/", "Player/2 (test)", "session", "s3cret");
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    const std::string cookies = cookieFile("# Netscape HTTP Cookie File\n"
                                           "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\ts3cret\n"
                                           "127.0.0.1\tFALSE\t/\tFALSE\t0\tother\tx\n");
    const std::vector<std::string> right = {"--referer",      "https://site.example/watch/42",
                                            "--user-agent",   "Player/2 (test)",
                                            "--load-cookies", cookies};
    struct Case {
        const char* label;
        std::vector<std::string> options;
    } refused[] = {
        {"none of them",       {}                                                 },
        {"no cookie",          {right.begin(), right.begin() + 4}                 },
        {"another referer",
         {"--referer", "https://other.example/watch/42", "--user-agent", "Player/2 (test)",
          "--load-cookies", cookies}                                              },
        {"the engine's agent",
         {"--referer", "https://site.example/watch/42", "--load-cookies", cookies}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-n", "5", "-o", "x", nginx.url("/guarded.mp4")});
        const RunOutput result = run(args);
        // nginx refusing the download gives status 1 and a message with a reason line, and no
        // x.mp4 is left behind.
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find("原因："), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dir_.file("x.mp4")));
    }

    std::vector<std::string> args = right;
    args.insert(args.end(), {"-v", "-n", "5", "-o", "x", nginx.url("/guarded.mp4")});
    const RunOutput result = run(args);
    ASSERT_EQ(result.exitStatus, 0) << result.err << nginx.errorLog();
    EXPECT_EQ(testsupport::fileDifference(dir_.file("x.mp4"), content), "");
    const std::string log = result.out + result.err;
    std::size_t partial = 0;
    // Searching again from at + 1 counts each "206 Partial Content" in the verbose log once.
    for (std::size_t at = log.find("206 Partial Content"); at != std::string::npos;
         at = log.find("206 Partial Content", at + 1))
        ++partial;
    // With -n 5, the four connections besides the first ask for ranges, and each must pass the
    // same check.
    EXPECT_GE(partial, 4u) << "the four other connections ask for ranges\n" << log;
}

} // namespace
