// The built tool on the network paths beside the plain one: through a forward proxy (by
// option and by the environment), around it (no_proxy, --no-proxy), and over IPv6.

#include "child_process.h"
#include "support/forward_proxy.h"
#include "support/nginx_peer.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "tool_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using namespace std::chrono_literals;
using testsupport::ForwardProxy;
using testsupport::NginxPeer;
using testsupport::ScriptedServer;
namespace fs = std::filesystem;

constexpr auto toolTimeout = 60s;
using tooltest::ProxyVariables;

class SwfdlNetwork : public testing::Test {
protected:
    static void SetUpTestSuite() {
        content_ = new std::string(testsupport::patternBytes(2 * 1024 * 1024 + 11, 7));
        nginx_ = new NginxPeer;
        nginxStarted_ = nginx_->addFile("f.bin", *content_) && nginx_->start();
    }
    static void TearDownTestSuite() {
        delete nginx_;
        delete content_;
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(SWFDL_TOOL)) << SWFDL_TOOL;
        ASSERT_TRUE(server_.waitUntilReady());
        ASSERT_TRUE(proxy_.waitUntilReady());
        server_.serve("/f.bin", testsupport::fileReply(*content_));
    }

    RunOutput fetch(std::vector<std::string> args) {
        args.insert(args.begin(), {"-d", dir_.path(), "--url", "-q", "-o", "x"});
        return runProcess(SWFDL_TOOL, args, toolTimeout);
    }
    // Whether the run ended with status 0 and the whole file, byte for byte.
    testing::AssertionResult fetchedWhole(const RunOutput& result) const {
        if (!result.finished || result.exitStatus != 0)
            return testing::AssertionFailure()
                   << "status " << result.exitStatus << ": " << result.err;
        std::string difference = testsupport::fileDifference(dir_.file("x.mp4"), *content_);
        if (!difference.empty())
            return testing::AssertionFailure() << difference;
        return testing::AssertionSuccess();
    }

    ProxyVariables variables_;
    testsupport::TempFolder dir_;
    ScriptedServer server_;
    ForwardProxy proxy_;
    static std::string* content_;
    static NginxPeer* nginx_;
    static bool nginxStarted_;
};

std::string* SwfdlNetwork::content_ = nullptr;
NginxPeer* SwfdlNetwork::nginx_ = nullptr;
bool SwfdlNetwork::nginxStarted_ = false;

TEST_F(SwfdlNetwork, ProxyOptionCarriesEveryRequestToNginxInWholeAddressForm) {
    ASSERT_TRUE(nginxStarted_) << nginx_->errorLog();
    const std::string address = nginx_->url("/f.bin");
    variables_.set("http_proxy", "http://127.0.0.1:1"); // the option replaces it

    EXPECT_TRUE(fetchedWhole(fetch({"-n", "4", "--proxy", proxy_.url(), address})));

    auto seen = proxy_.requests();
    ASSERT_GE(seen.size(), 2u) << "the first request and at least one range request";
    for (const testsupport::ProxyRequest& request : seen)
        EXPECT_EQ(request.requestLine, "GET " + address + " HTTP/1.1");
}

TEST_F(SwfdlNetwork, EnvironmentProxyIsUsedUnlessNoProxyOrTheOptionSaysOtherwise) {
    const std::string address = server_.url("/f.bin");
    struct Case {
        const char* label;
        std::map<const char*, std::string> variables;
        std::vector<std::string> options;
        bool throughProxy;
    } cases[] = {
        {"http_proxy",                    {{"http_proxy", proxy_.url()}},                    {},             true },
 // What a CGI program's environment holds for a request's "Proxy:" header.
        {"HTTP_PROXY is never read",      {{"HTTP_PROXY", proxy_.hostAndPort()}},            {},             false},
        {"https_proxy is for https",      {{"https_proxy", proxy_.url()}},                   {},             false},
        {"all_proxy is for every scheme", {{"all_proxy", proxy_.url()}},                     {},             true },
        {"ALL_PROXY too",                 {{"ALL_PROXY", proxy_.url()}},                     {},             true },
        {"http_proxy before all_proxy",
         {{"http_proxy", proxy_.url()}, {"all_proxy", "http://127.0.0.1:1"}},
         {},
         true                                                                                                     },
        {"no_proxy by address",
         {{"http_proxy", proxy_.url()}, {"no_proxy", "x.example,127.0.0.1"}},
         {},
         false                                                                                                    },
        {"NO_PROXY star",                 {{"http_proxy", proxy_.url()}, {"NO_PROXY", "*"}}, {},             false},
        {"--no-proxy",                    {{"http_proxy", proxy_.url()}},                    {"--no-proxy"}, false},
    };
    std::size_t proxied = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProxyVariables scoped;
        for (const auto& [name, value] : c.variables)
            scoped.set(name, value);
        fs::remove(dir_.file("x.mp4"));
        std::vector<std::string> args = c.options;
        args.push_back(address);

        EXPECT_TRUE(fetchedWhole(fetch(args)));

        bool usedProxy = proxy_.requests().size() > proxied;
        EXPECT_EQ(usedProxy, c.throughProxy);
        proxied = proxy_.requests().size();
    }
}

TEST_F(SwfdlNetwork, UnusableProxyUrlsAreUsageErrors) {
    variables_.set("http_proxy", "socks4://127.0.0.1:1080");
    const RunOutput fromVariable = fetch({server_.url("/f.bin")});
    ASSERT_TRUE(fromVariable.finished);
    EXPECT_EQ(fromVariable.exitStatus, 2);
    EXPECT_NE(fromVariable.err.find("代理服务器地址无效：http_proxy=socks4://127.0.0.1:1080"),
              std::string::npos)
        << fromVariable.err;

    const RunOutput fromOption =
        fetch({"--proxy", "http://127.0.0.1:99999", server_.url("/f.bin")});
    ASSERT_TRUE(fromOption.finished);
    EXPECT_EQ(fromOption.exitStatus, 2);
    EXPECT_NE(fromOption.err.find("端口应为 1 到 65535 的数字"), std::string::npos)
        << fromOption.err;
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(fs::exists(dir_.file("x.mp4")));
}

// A proxy URL's password shows on no line, whatever refuses it; and only the variable an
// address needs is judged: a broken https_proxy leaves an http:// download alone, until a
// redirect leads to https, which then fails instead of going around the proxy.
TEST_F(SwfdlNetwork, ProxyPasswordsAreNeverPrintedAndOnlyTheNeededVariableIsJudged) {
    const std::string secret = "s3cr3t-pw";
    const std::string login = "http://user:" + secret + "@127.0.0.1:99999";
    const std::string shown = "http://user:****@127.0.0.1:99999";
    const std::string address = server_.url("/f.bin");
    server_.serve("/to-https",
                  testsupport::redirectReply(
                      302, "https://127.0.0.1:" + std::to_string(server_.port()) + "/f.bin"));
    const auto seen = [&](const RunOutput& run) { return run.out + run.err; };

    variables_.set("https_proxy", login);
    const RunOutput verbose = fetch({"-v", address});
    EXPECT_TRUE(fetchedWhole(verbose));
    EXPECT_EQ(seen(verbose).find(secret), std::string::npos) << seen(verbose);

    const RunOutput redirected = fetch({"-v", server_.url("/to-https")});
    ASSERT_TRUE(redirected.finished);
    EXPECT_EQ(redirected.exitStatus, 1) << redirected.err;
    EXPECT_NE(redirected.err.find("原因：代理服务器地址无效：https_proxy=" + shown),
              std::string::npos)
        << redirected.err;
    EXPECT_EQ(seen(redirected).find(secret), std::string::npos) << seen(redirected);

    const RunOutput needed = fetch({"https://127.0.0.1:1/f.bin"});
    ASSERT_TRUE(needed.finished);
    EXPECT_EQ(needed.exitStatus, 2);
    EXPECT_NE(needed.err.find("代理服务器地址无效：https_proxy=" + shown +
                              "（端口应为 1 到 65535 的数字）"),
              std::string::npos)
        << needed.err;
    EXPECT_EQ(seen(needed).find(secret), std::string::npos) << seen(needed);

    const RunOutput option = fetch({"--proxy", login, address});
    ASSERT_TRUE(option.finished);
    EXPECT_EQ(option.exitStatus, 2);
    EXPECT_NE(option.err.find("代理服务器地址无效：--proxy=" + shown), std::string::npos)
        << option.err;
    EXPECT_EQ(seen(option).find(secret), std::string::npos) << seen(option);
}

TEST_F(SwfdlNetwork, Ipv6LiteralAddressesAreFetchedDirectlyAndThroughAProxy) {
    if (!testsupport::ipv6LoopbackAvailable())
        GTEST_SKIP() << "no ::1 on this machine";
    ScriptedServer v6(platform::AddressFamily::ipv6);
    ASSERT_TRUE(v6.waitUntilReady());
    v6.serve("/f.bin", testsupport::fileReply(*content_));
    const std::string address = "http://[::1]:" + std::to_string(v6.port()) + "/f.bin";

    EXPECT_TRUE(fetchedWhole(fetch({"-n", "3", address})));
    auto direct = v6.requests();
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(direct[0].header("Host"), "[::1]:" + std::to_string(v6.port()));

    ForwardProxy v6Proxy(platform::AddressFamily::ipv6);
    ASSERT_TRUE(v6Proxy.waitUntilReady());
    fs::remove(dir_.file("x.mp4"));
    EXPECT_TRUE(fetchedWhole(fetch({"--proxy", v6Proxy.url(), address})));
    ASSERT_FALSE(v6Proxy.requests().empty());
    EXPECT_EQ(v6Proxy.requests()[0].requestLine, "GET " + address + " HTTP/1.1");
}

TEST_F(SwfdlNetwork, MalformedBracketsAreRefusedAsAnInvalidAddress) {
    for (const char* address :
         {"http://[::1/f.bin", "http://[::1]x/f.bin", "http://[nope]/f.bin"}) {
        SCOPED_TRACE(address);
        const RunOutput result = fetch({address});
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find(std::string("下载地址无效：") + address), std::string::npos)
            << result.err;
    }
}

} // namespace
