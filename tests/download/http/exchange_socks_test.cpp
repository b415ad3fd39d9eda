// Requests through proxies that want a login (Basic to an HTTP proxy, RFC 1929 to a SOCKS5
// one) and through SOCKS5 proxies, scripted to refuse or to break the protocol.

#include "download/http/exchange_fixture.h"
#include "support/forward_proxy.h"
#include "support/scripted_server.h"
#include "support/socks5_peer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using http::ExchangeResult;
using http::LogLevel;
using testsupport::ForwardProxy;
using testsupport::ScriptedServer;
using testsupport::Socks5Peer;

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values)
        text += static_cast<char>(value);
    return text;
}

class ProxyLoginExchange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.waitUntilReady());
        ASSERT_TRUE(proxy.waitUntilReady());
        ASSERT_TRUE(socks.waitUntilReady());
        server.serve("/v.mp4", testsupport::fileReply(content));
    }

    // A session for the server's address (or another) with the proxy of this URL, chosen
    // as the tool chooses it.
    http::HttpSession sessionThrough(const std::string& proxyUrl, const std::string& address = {}) {
        http::HttpSession session =
            testsupport::sessionFor(address.empty() ? server.url("/v.mp4") : address);
        http::ProxySettings rules;
        rules.forHttp = http::parseProxyUrl(proxyUrl).proxy;
        EXPECT_TRUE(rules.forHttp) << proxyUrl;
        rules.forHttps = rules.forHttp;
        rules.loginsAccepted = true;
        http::useProxyRules(session, rules);
        return session;
    }

    std::string httpProxy(const std::string& login) const {
        return "http://" + login + "127.0.0.1:" + std::to_string(proxy.port());
    }
    std::string socksProxy(const std::string& scheme, const std::string& login = {}) const {
        return scheme + "://" + login + "127.0.0.1:" + std::to_string(socks.port());
    }

    ExchangeResult first(http::HttpSession& session) {
        return http::sendFirstRequest(session, settings, observer, reply);
    }
    ExchangeResult range(http::HttpSession& session, std::int64_t position) {
        return http::sendRangeRequest(session, position, settings, observer, reply);
    }

    // Whether the whole file came, by a first request and a range request after it.
    void fetchInTwoParts(http::HttpSession& session) {
        ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
        EXPECT_EQ(session.totalSize, static_cast<std::int64_t>(content.size()));
        ASSERT_EQ(range(session, 20000), ExchangeResult::success) << observer.all();
        EXPECT_EQ(content.substr(20000, reply.body.size()), reply.body);
    }

    const std::string secret = "pa:ss@w/rd";
    const std::string content = testsupport::patternBytes(30000);
    ScriptedServer server;
    ForwardProxy proxy;
    Socks5Peer socks;
    testsupport::RecordingObserver observer;
    http::ExchangeSettings settings = testsupport::quickSettings();
    http::OpenReply reply;
};

TEST_F(ProxyLoginExchange, BasicLoginGoesToTheProxyInEveryRequestAndNeverToTheServer) {
    proxy.requireLogin("me", secret);
    const std::string line = "Proxy-Authorization: Basic " + http::base64("me:" + secret);
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "CONNECT" : "whole address");
        http::HttpSession session = sessionThrough(httpProxy("me:pa%3Ass%40w%2Frd@"));
        session.tunnel = secure; // the plain server stands for the tunnel's far end
        fetchInTwoParts(session);
    }
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].method, "CONNECT");
    for (const testsupport::ProxyRequest& request : seen)
        EXPECT_NE(request.raw.find("\r\n" + line + "\r\n"), std::string::npos) << request.raw;
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("Proxy-Authorization"), "");
    // The requests are logged, the login masked.
    EXPECT_NE(observer.all().find("Proxy-Authorization: Basic ***\r\n"), std::string::npos);
    EXPECT_EQ(observer.all().find(http::base64("me:" + secret)), std::string::npos);
}

TEST_F(ProxyLoginExchange, RefusedOrMissingLoginEndsAtOnceNamingTheProxy) {
    proxy.requireLogin("me", secret);
    const std::string named = "127.0.0.1:" + std::to_string(proxy.port());
    struct Case {
        std::string login;
        bool tunnel;
        std::string message;
    } cases[] = {
        {"me:wrong@", false, "代理服务器 [" + named + "] 拒绝了用户名和密码 (407)"},
        {"me:wrong@", true,  "代理服务器 [" + named + "] 拒绝了用户名和密码 (407)"},
        {"",          false,
         "代理服务器 [" + named +
             "] 要求身份验证 (407)：请在代理地址中写上用户名和密码，如 http://用户名:密码@" +
             named                                                                              },
        {"",          true,
         "代理服务器 [" + named +
             "] 要求身份验证 (407)：请在代理地址中写上用户名和密码，如 http://用户名:密码@" +
             named                                                                              },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + (c.tunnel ? " CONNECT" : ""));
        testsupport::RecordingObserver watcher;
        http::HttpSession session = sessionThrough(httpProxy(c.login));
        session.tunnel = c.tunnel;
        EXPECT_EQ(http::sendFirstRequest(session, settings, watcher, reply), ExchangeResult::fatal);
        EXPECT_TRUE(watcher.logged(c.message, LogLevel::error)) << watcher.all();
        EXPECT_EQ(watcher.all().find("wrong"), std::string::npos);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProxyLoginExchange, Socks5LooksNamesUpHereAndSocks5hHandsThemOn) {
    socks.knowName("only.proxy.example");
    settings.lookupHost = [](const std::string& name) {
        platform::LookupResult result;
        if (name == "here.example")
            result.addresses.push_back(platform::IpAddress::ipv4Loopback());
        else
            result.failure = platform::LookupFailure::nameUnknown;
        return result;
    };
    const std::string port = std::to_string(server.port());
    http::HttpSession local =
        sessionThrough(socksProxy("socks5"), "http://here.example:" + port + "/v.mp4");
    fetchInTwoParts(local);
    http::HttpSession remote =
        sessionThrough(socksProxy("socks5h"), "http://only.proxy.example:" + port + "/v.mp4");
    fetchInTwoParts(remote);

    const auto seen = socks.requests();
    ASSERT_EQ(seen.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_EQ(seen[i].greeting, bytes({5, 1, 0}));
        EXPECT_EQ(seen[i].addressType, 1);
        EXPECT_EQ(seen[i].host, "127.0.0.1");
        EXPECT_EQ(seen[i].port, server.port());
    }
    for (int i : {2, 3}) {
        EXPECT_EQ(seen[i].addressType, 3);
        EXPECT_EQ(seen[i].host, "only.proxy.example");
    }
    const auto arrived = server.requests();
    ASSERT_EQ(arrived.size(), 4u);
    EXPECT_EQ(arrived[0].target, "/v.mp4") << "the server's own request form";
    EXPECT_EQ(arrived[0].header("Host"), "here.example:" + port);
    EXPECT_EQ(arrived[2].header("Host"), "only.proxy.example:" + port);
    EXPECT_TRUE(observer.logged("通过 SOCKS 代理到 [only.proxy.example:" + port + "] 的连接已建立",
                                LogLevel::progress))
        << observer.all();

    // socks5h: the name is not looked up here, so one no resolver knows still works;
    // socks5: it is, and a name that does not exist ends before the proxy is asked.
    http::HttpSession unknown =
        sessionThrough(socksProxy("socks5"), "http://only.proxy.example:" + port + "/v.mp4");
    EXPECT_EQ(first(unknown), ExchangeResult::permanent);
    EXPECT_EQ(socks.requests().size(), 4u);
}

TEST_F(ProxyLoginExchange, Socks5LoginIsSentAndItsRefusalIsItsOwnMessage) {
    socks.requireLogin("me", secret);
    http::HttpSession session = sessionThrough(socksProxy("socks5", "me:pa%3Ass%40w%2Frd@"));
    fetchInTwoParts(session);
    ASSERT_FALSE(socks.requests().empty());
    EXPECT_EQ(socks.requests()[0].greeting, bytes({5, 2, 0, 2}));
    EXPECT_EQ(socks.requests()[0].user, "me");
    EXPECT_EQ(socks.requests()[0].password, secret);
    EXPECT_EQ(observer.all().find(secret), std::string::npos);

    const std::string named = "127.0.0.1:" + std::to_string(socks.port());
    struct Case {
        std::string login;
        std::string message;
    } cases[] = {
        {"me:wrong@", "SOCKS 代理 [" + named + "] 拒绝了用户名和密码"},
        {"",          "SOCKS 代理 [" + named +
                 "] 要求身份验证：请在代理地址中写上用户名和密码，如 socks5://用户名:密码@" +
                 named                                              },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testsupport::RecordingObserver watcher;
        http::HttpSession refused = sessionThrough(socksProxy("socks5h", c.login));
        EXPECT_EQ(http::sendFirstRequest(refused, settings, watcher, reply), ExchangeResult::fatal);
        EXPECT_TRUE(watcher.logged(c.message, LogLevel::error)) << watcher.all();
        EXPECT_EQ(watcher.finalReasons(), std::vector<std::string>{c.message});
        EXPECT_EQ(watcher.all().find("wrong"), std::string::npos);
    }
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ProxyLoginExchange, SocksRefusalsAndBrokenRepliesAreNamed) {
    const std::string named = "127.0.0.1:" + std::to_string(socks.port());
    const std::string broken = "SOCKS 代理 [" + named + "] 的应答无效：";
    struct Case {
        std::string greeting; // empty: the peer's own
        std::string reply;
        ExchangeResult result;
        std::string message;
    } cases[] = {
        {"",                                 bytes({5, 4, 0, 1, 0, 0, 0, 0, 0, 0}),    ExchangeResult::retryable,
         "SOCKS 代理拒绝连接：主机不可达 (应答代码 4)"                                                                                              },
        {"",                                 bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}),    ExchangeResult::retryable,
         "SOCKS 代理拒绝连接：目标主机拒绝连接 (应答代码 5)"                                                                                     },
        {"",                                 bytes({5, 2, 0, 1, 0, 0, 0, 0, 0, 0}),    ExchangeResult::fatal,
         "SOCKS 代理拒绝连接：规则不允许此连接 (应答代码 2)"                                                                                     },
        {"",                                 bytes({5, 0x2A, 0, 1, 0, 0, 0, 0, 0, 0}), ExchangeResult::fatal,
         "SOCKS 代理拒绝连接：未知的应答 (应答代码 42)"                                                                                             },
        {"",                                 bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0}),    ExchangeResult::fatal,     broken + "版本号不符"                        },
        {"",                                 bytes({5, 0, 0, 9, 0, 0, 0, 0, 0, 0}),    ExchangeResult::fatal,
         broken + "未知的地址类型"                                                                                                                           },
        {"",                                 bytes({5, 0, 0, 1, 0}),                   ExchangeResult::retryable, "SOCKS 代理在建立连接时断开"            },
        {"HTTP/1.1 400 Bad Request\r\n\r\n", "",                                       ExchangeResult::fatal,     broken + "版本号不符"                        },
        {bytes({5, 2}),                      "",                                       ExchangeResult::fatal,     broken + "选择了未提供的身份验证方式"},
        {bytes({5, 0xFF}),                   "",                                       ExchangeResult::fatal,
         "SOCKS 代理 [" + named +
             "] 要求身份验证：请在代理地址中写上用户名和密码，如 socks5://用户名:密码@" + named                                        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Socks5Peer scripted;
        ASSERT_TRUE(scripted.waitUntilReady());
        if (!c.greeting.empty())
            scripted.answerGreetingWith(c.greeting);
        if (!c.reply.empty())
            scripted.answerRequestWith(c.reply);
        testsupport::RecordingObserver watcher;
        http::HttpSession session =
            sessionThrough("socks5://127.0.0.1:" + std::to_string(scripted.port()));
        const std::string named2 = "127.0.0.1:" + std::to_string(scripted.port());
        std::string message = c.message;
        for (std::size_t at; (at = message.find(named)) != std::string::npos;)
            message.replace(at, named.size(), named2);
        EXPECT_EQ(http::sendFirstRequest(session, settings, watcher, reply), c.result);
        EXPECT_TRUE(watcher.logged(message, LogLevel::error)) << watcher.all();
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProxyLoginExchange, SilentSocksProxyTimesOutLikeASilentServer) {
    socks.keepSilent();
    settings.receiveTimeout = std::chrono::milliseconds(300);
    http::HttpSession session = sessionThrough(socksProxy("socks5h"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(first(session), ExchangeResult::retryable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(observer.all().find("超时") != std::string::npos) << observer.all();
}

} // namespace
