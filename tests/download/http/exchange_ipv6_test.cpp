/*
 * Tests the exchange over IPv6 and over lists of endpoints. The first fixture runs only where ::1
 * works. It checks that a bracketed literal is reached without a name lookup, keeps its brackets
 * in Host, Referer and the log, and is followed after a redirect. The second fixture calls
 * connectToFirstReachable directly with endpoints, some on unused ports. It checks the fallback,
 * the retryable result when every endpoint refuses, and the permanent result with the lookup
 * message for an unknown host or proxy.
 */
#include "download/http/exchange_fixture.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using http::ExchangeResult;
using http::LogLevel;
using platform::AddressFamily;
using platform::Endpoint;
using platform::IpAddress;
using testsupport::ScriptedServer;

class ExchangeIpv6Test : public ::testing::Test {
protected:
    // server stays empty until ::1 is known to work, so a skipped test never opens an IPv6
    // listener.
    void SetUp() override {
        if (!testsupport::ipv6LoopbackAvailable())
            GTEST_SKIP() << "no ::1 on this machine";
        server.emplace(AddressFamily::ipv6);
        ASSERT_TRUE(server->waitUntilReady());
    }

    std::optional<ScriptedServer> server;
    testsupport::RecordingObserver observer;
    http::ExchangeSettings settings = testsupport::quickSettings();
    http::OpenReply reply;
};

TEST_F(ExchangeIpv6Test, BracketedLiteralIsReachedAndKeepsItsBracketsInHostAndLog) {
    std::string content = testsupport::patternBytes(20000);
    server->serve("/v.mp4", testsupport::fileReply(content));
    const std::string address = server->url("/v.mp4");
    // The Host value keeps the brackets and the port: "[::1]:" followed by the port.
    const std::string hostText = "[::1]:" + std::to_string(server->port());
    ASSERT_EQ(address, "http://" + hostText + "/v.mp4");
    http::HttpSession session = testsupport::sessionFor(address);

    ASSERT_EQ(http::sendFirstRequest(session, settings, observer, reply), ExchangeResult::success)
        << observer.all();
    ASSERT_EQ(http::sendRangeRequest(session, 5000, settings, observer, reply),
              ExchangeResult::success)
        << observer.all();

    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Host"), hostText);
    EXPECT_EQ(requests[0].header("Referer"), "http://" + hostText);
    EXPECT_EQ(requests[1].header("Host"), hostText);
    EXPECT_EQ(requests[1].rangeStart, 5000);
    // The session records the exact endpoint it reached, here the IPv6 loopback on the server's
    // port.
    EXPECT_EQ(session.connectedAddress, (Endpoint{IpAddress::ipv6Loopback(), server->port()}));
    // A literal address is connected to directly, so no lookup progress line may appear.
    EXPECT_FALSE(observer.logged("正在解析域名 [::1]", LogLevel::progress)) << "a literal";
    EXPECT_TRUE(observer.logged("正在连接 [" + hostText + "]", LogLevel::progress));
    // Both spellings of the success line, with and without a space before the bracket, are
    // expected in the log.
    EXPECT_TRUE(observer.logged("连接 [" + hostText + "]成功", LogLevel::progress));
    EXPECT_TRUE(observer.logged("连接[" + hostText + "]成功", LogLevel::progress));
    // The range body must match the content from byte 5000 on, for as many bytes as arrived.
    EXPECT_EQ(content.substr(5000, reply.body.size()), reply.body);
}

TEST_F(ExchangeIpv6Test, RedirectToABracketedLiteralIsFollowed) {
    ScriptedServer first;
    ASSERT_TRUE(first.waitUntilReady());
    first.serve("/old", testsupport::redirectReply(302, server->url("/new.mp4")));
    server->serve("/new.mp4", testsupport::fileReply("moved bytes"));
    http::HttpSession session = testsupport::sessionFor(first.url("/old"));

    ASSERT_EQ(http::sendFirstRequest(session, settings, observer, reply), ExchangeResult::success)
        << observer.all();

    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].header("Host"), "[::1]:" + std::to_string(server->port()));
    // hostName holds the address without brackets; only the Host line adds them.
    EXPECT_EQ(session.hostName, "::1");
    EXPECT_EQ(session.connectedAddress->address, IpAddress::ipv6Loopback());
}

} // namespace

namespace {

class ExchangeAddressesTest : public ::testing::Test {
protected:
    testsupport::RecordingObserver observer;
    http::ExchangeSettings settings = testsupport::quickSettings();
};

// A name with several addresses, the first of which refuses: the next one is tried at
// once and remembered for the range requests.
TEST_F(ExchangeAddressesTest, NextAddressIsTriedWhenConnectingToOneFails) {
    ScriptedServer server;
    ASSERT_TRUE(server.waitUntilReady());
    // The unused port is listed before the server's port, so the server is reached only by falling
    // back.
    std::vector<Endpoint> candidates{
        {IpAddress::ipv4Loopback(), testsupport::unusedPort()},
        {IpAddress::ipv4Loopback(), server.port()            },
    };
    // Where ::1 works, a refusing IPv6 endpoint goes first, which makes the server the third of
    // three candidates.
    if (testsupport::ipv6LoopbackAvailable()) {
        Endpoint refusing{IpAddress::ipv6Loopback(), testsupport::unusedPort(AddressFamily::ipv6)};
        candidates.insert(candidates.begin(), refusing);
    }
    platform::TcpSocket socket;
    Endpoint reached;

    // false means these are the site's own addresses, not a proxy's.
    EXPECT_EQ(http::connectToFirstReachable(candidates, false, settings, observer, socket, reached),
              ExchangeResult::success)
        << observer.all();

    // The server is the last candidate whether two or three were listed.
    EXPECT_EQ(reached, candidates.back());
    EXPECT_TRUE(socket.valid());
    for (const Endpoint& candidate : candidates) {
        std::string text = platform::endpointText(candidate);
        EXPECT_TRUE(observer.logged("正在连接 [" + text + "]", LogLevel::progress)) << text;
    }
    // Only the first candidate is checked for the failure line. Where ::1 works, that candidate is
    // the IPv6 endpoint.
    EXPECT_TRUE(observer.logged("连接 [" + platform::endpointText(candidates[0]) + "]失败",
                                LogLevel::error));
    EXPECT_TRUE(observer.logged("连接 [" + platform::endpointText(candidates.back()) + "]成功",
                                LogLevel::progress));
}

TEST_F(ExchangeAddressesTest, EveryAddressRefusingIsRetryable) {
    std::vector<Endpoint> candidates{
        {IpAddress::ipv4Loopback(), testsupport::unusedPort()},
        {IpAddress::ipv4Loopback(), testsupport::unusedPort()}
    };
    platform::TcpSocket socket;
    Endpoint reached;
    // true means the endpoints are treated as the proxy's, which changes the progress wording
    // checked below.
    EXPECT_EQ(http::connectToFirstReachable(candidates, true, settings, observer, socket, reached),
              ExchangeResult::retryable);
    // No socket is left open after every candidate refuses.
    EXPECT_FALSE(socket.valid());
    EXPECT_TRUE(observer.logged(
        "正在连接代理服务器 [" + platform::endpointText(candidates[1]) + "]", LogLevel::progress));
}

TEST_F(ExchangeAddressesTest, UnknownHostNameIsPermanentWithTheLookupMessage) {
    // Probes the resolver first. Without a nameUnknown answer, for example on a machine with no
    // resolver, the test is skipped.
    platform::LookupResult probe = platform::lookupHost("no-such-host.invalid");
    if (probe.failure != platform::LookupFailure::nameUnknown)
        GTEST_SKIP() << "no resolver answered on this machine";
    struct Case {
        std::optional<std::string> proxy;
        std::string message;
    } cases[] = {
        {std::nullopt,                 "解析域名 [no-such-host.invalid]出错"                },
        {"no-such-proxy.invalid:3128", "解析代理服务器域名 [no-such-proxy.invalid]出错"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // With a proxy, the expected error names the proxy and its host instead of the site.
        http::HttpSession session =
            testsupport::sessionFor("http://no-such-host.invalid/v.mp4", c.proxy);
        http::OpenReply reply;
        EXPECT_EQ(http::sendFirstRequest(session, settings, observer, reply),
                  ExchangeResult::permanent);
        EXPECT_TRUE(observer.logged(c.message, LogLevel::error)) << observer.all();
    }
}

} // namespace
