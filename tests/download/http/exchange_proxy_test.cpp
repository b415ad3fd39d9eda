#include "download/http/exchange_fixture.h"
#include "support/forward_proxy.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using http::ExchangeResult;
using http::LogLevel;
using testsupport::ForwardProxy;
using testsupport::ScriptedServer;

class ExchangeProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.waitUntilReady());
        ASSERT_TRUE(proxy.waitUntilReady());
    }

    std::string serverHost() const { return "127.0.0.1:" + std::to_string(server.port()); }

    // A session for the server's path whose requests go through the proxy, tunnelled or not.
    http::HttpSession proxiedSession(const std::string& path, bool tunnel) {
        http::HttpSession session = testsupport::sessionFor(server.url(path), proxy.hostAndPort());
        session.tunnel = tunnel;
        return session;
    }

    ExchangeResult first(http::HttpSession& session) {
        return http::sendFirstRequest(session, settings, observer, reply);
    }
    ExchangeResult range(http::HttpSession& session, std::int64_t position) {
        return http::sendRangeRequest(session, position, settings, observer, reply);
    }

    ScriptedServer server;
    ForwardProxy proxy;
    testsupport::RecordingObserver observer;
    http::ExchangeSettings settings = testsupport::quickSettings();
    http::OpenReply reply;
};

TEST_F(ExchangeProxyTest, WholeAddressRequestsAreForwardedToTheServer) {
    std::string content = testsupport::patternBytes(30000);
    server.serve("/v.mp4", testsupport::fileReply(content));
    http::HttpSession session = proxiedSession("/v.mp4", false);

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    EXPECT_EQ(session.totalSize, 30000);
    ASSERT_EQ(range(session, 10000), ExchangeResult::success) << observer.all();

    auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].requestLine, "GET " + server.url("/v.mp4") + " HTTP/1.1");
    EXPECT_EQ(seen[1].requestLine, "GET " + server.url("/v.mp4") + " HTTP/1.1");
    auto arrived = server.requests();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].target, "/v.mp4");
    EXPECT_EQ(arrived[0].header("Host"), serverHost());
    EXPECT_EQ(arrived[1].rangeStart, 10000);
    EXPECT_EQ(content.substr(10000, reply.body.size()), reply.body);
}

TEST_F(ExchangeProxyTest, TunnelCarriesTheServersOwnRequestsAfterConnect) {
    std::string content = testsupport::patternBytes(30000);
    server.serve("/v.mp4", testsupport::fileReply(content));
    http::HttpSession session = proxiedSession("/v.mp4", true);

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    ASSERT_EQ(range(session, 20000), ExchangeResult::success) << observer.all();

    auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const testsupport::ProxyRequest& request : seen)
        EXPECT_EQ(request.raw, "CONNECT " + serverHost() +
                                   " HTTP/1.1\r\n"
                                   "Host: " +
                                   serverHost() +
                                   "\r\n"
                                   "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
                                   "Proxy-Connection: Keep-Alive\r\n\r\n");
    auto arrived = server.requests();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].target, "/v.mp4");
    EXPECT_EQ(arrived[0].header("Connection"), "close");
    EXPECT_EQ(arrived[0].header("Proxy-Connection"), "");
    EXPECT_EQ(arrived[1].rangeStart, 20000);
    EXPECT_EQ(content.substr(20000, reply.body.size()), reply.body);
    EXPECT_TRUE(
        observer.logged("正在连接代理服务器 [" + proxy.hostAndPort() + "]", LogLevel::progress));
    EXPECT_TRUE(observer.logged("通过代理服务器到 [" + serverHost() + "] 的通道已建立",
                                LogLevel::progress));
}

TEST_F(ExchangeProxyTest, TunnelToAnIpv6TargetNamesItInBrackets) {
    if (!testsupport::ipv6LoopbackAvailable())
        GTEST_SKIP() << "no ::1 on this machine";
    ScriptedServer v6(platform::AddressFamily::ipv6);
    ASSERT_TRUE(v6.waitUntilReady());
    v6.serve("/v.mp4", testsupport::fileReply("six"));
    http::HttpSession session = testsupport::sessionFor(v6.url("/v.mp4"), proxy.hostAndPort());
    session.tunnel = true;

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].requestLine,
              "CONNECT [::1]:" + std::to_string(v6.port()) + " HTTP/1.1");
    EXPECT_EQ(session.totalSize, 3);
}

TEST_F(ExchangeProxyTest, ProxyAskingForALoginEndsAtOnceForEveryKindOfRequest) {
    proxy.answerRequestsWith("HTTP/1.1 407 Proxy Authentication Required\r\n"
                             "Proxy-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n");
    server.serve("/v.mp4", testsupport::fileReply(testsupport::patternBytes(30000)));
    http::HttpSession session = proxiedSession("/v.mp4", false);

    EXPECT_EQ(first(session), ExchangeResult::fatal);
    EXPECT_TRUE(observer.logged("代理服务器要求身份验证 (407)，暂不支持", LogLevel::error))
        << observer.all();
    EXPECT_TRUE(server.requests().empty());

    // A server's own 407, without a proxy between, is only a status it does not support.
    testsupport::RecordingObserver direct;
    server.serve("/own.mp4", testsupport::statusReply(407));
    http::HttpSession straight = testsupport::sessionFor(server.url("/own.mp4"));
    EXPECT_EQ(http::sendFirstRequest(straight, settings, direct, reply), ExchangeResult::fatal);
    EXPECT_TRUE(direct.logged("暂时不支持的返回, 返回号[407]", LogLevel::error)) << direct.all();
}

TEST_F(ExchangeProxyTest, RefusedTunnelsAreJudgedByTheProxysStatus) {
    struct Case {
        std::string answer;
        ExchangeResult result;
        std::string message;
    } cases[] = {
        {"HTTP/1.1 407 Proxy Authentication Required\r\n"
         "Proxy-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n", ExchangeResult::fatal,     "代理服务器要求身份验证 (407)，暂不支持"},
        {"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n",                       ExchangeResult::retryable,
         "代理服务器拒绝建立通道, 返回号[502]"                                                                                                               },
        {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",                         ExchangeResult::fatal,
         "代理服务器拒绝建立通道, 返回号[403]"                                                                                                               },
        {"HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK\r\n",              ExchangeResult::fatal,
         "代理服务器在通道建立前发来了多余的数据"                                                                                                       },
    };
    server.serve("/v.mp4", testsupport::fileReply("never"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        proxy.answerTunnelsWith(c.answer);
        http::HttpSession session = proxiedSession("/v.mp4", true);
        EXPECT_EQ(first(session), c.result);
        EXPECT_TRUE(observer.logged(c.message, LogLevel::error)) << observer.all();
    }
    EXPECT_TRUE(server.requests().empty());
}

// Proxy rules are applied to each address: a redirect to a host that no_proxy excludes
// goes there directly, and one back to a proxied host uses the proxy again.
TEST_F(ExchangeProxyTest, RedirectsChooseTheProxyAgainForTheirHost) {
    ScriptedServer direct;
    ASSERT_TRUE(direct.waitUntilReady());
    const std::string excluded = "http://localhost:" + std::to_string(direct.port());
    server.serve("/start", testsupport::redirectReply(302, excluded + "/middle"));
    direct.serve("/middle", testsupport::redirectReply(302, server.url("/end.mp4")));
    server.serve("/end.mp4", testsupport::fileReply("the end"));
    http::HttpSession session = testsupport::sessionFor(server.url("/start"));
    http::ProxySettings rules;
    rules.forHttp = http::parseProxyUrl(proxy.url()).proxy;
    rules.noProxy = "example.org, LOCALHOST";
    http::useProxyRules(session, rules);

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();

    auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, server.url("/start"));
    EXPECT_EQ(seen[1].target, server.url("/end.mp4"));
    ASSERT_EQ(direct.requests().size(), 1u);
    EXPECT_EQ(direct.requests()[0].target, "/middle");
    EXPECT_EQ(session.totalSize, 7);
}

} // namespace
