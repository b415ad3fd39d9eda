// Reaching a name with several addresses: the families take turns, an address that does
// not answer holds the next one back only for the attempt delay, one that refuses not at
// all, and every attempt keeps its own connect timeout.

#include "download/http/attempt_order.h"
#include "download/http/exchange_fixture.h"
#include "platform/clock.h"
#include "support/forward_proxy.h"
#include "support/scripted_server.h"
#include "support/silent_peer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using http::ExchangeResult;
using http::LogLevel;
using platform::AddressFamily;
using platform::Clock;
using platform::Endpoint;
using platform::IpAddress;
using testsupport::ScriptedServer;
using testsupport::SilentPeer;

// Builds IPv4 endpoints that differ only in the last byte, so the tables can tell candidates apart
// by that number.
Endpoint v4(std::uint8_t last, std::uint16_t port = 80) {
    return {IpAddress::ipv4(0x0A000000u | last), port};
}

// The same for IPv6: a fixed four-byte prefix, zeros, and last as the final byte.
Endpoint v6(std::uint8_t last, std::uint16_t port = 80) {
    std::array<std::uint8_t, 16> bytes{0x20, 0x01, 0x0d, 0xb8};
    bytes[15] = last;
    return {IpAddress::ipv6(bytes), port};
}

TEST(AttemptOrder, FamiliesTakeTurnsFromTheSystemsFirstChoice) {
    struct Case {
        const char* label;
        std::vector<Endpoint> candidates;
        std::vector<Endpoint> order;
    } cases[] = {
        {"nothing",                         {},                                  {}                                 },
        {"one",                             {v4(1)},                             {v4(1)}                            },
        {"IPv6 first",                      {v6(1), v6(2), v6(3), v4(1), v4(2)}, {v6(1), v4(1), v6(2), v4(2), v6(3)}},
        {"IPv4 first stays first",          {v4(1), v4(2), v6(1)},               {v4(1), v6(1), v4(2)}              },
        {"mixed keeps each family's order",
         {v6(2), v4(9), v6(1), v4(3)},
         {v6(2), v4(9), v6(1), v4(3)}                                                                               },
        {"one family",                      {v6(3), v6(1), v6(2)},               {v6(3), v6(1), v6(2)}              },
    };
    // attemptOrder alternates families starting with the family of the first candidate, keeps each
    // family's own order and appends what is left of the longer family; v6(1), v6(2), v6(3),
    // v4(1), v4(2) gives v6(1), v4(1), v6(2), v4(2), v6(3).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(http::attemptOrder(c.candidates), c.order);
    }
}

class ConnectRaceTest : public ::testing::Test {
protected:
    // Each test needs the ScriptedServer listening before a candidate list points at it.
    void SetUp() override { ASSERT_TRUE(server.waitUntilReady()); }

    // A silent address, of the other family than the server's where the machine has ::1;
    // none where the system does not let a connect hang this way.
    static std::unique_ptr<SilentPeer> silentPeer() {
        // Choosing IPv6 when ::1 exists puts the silent address in the other family from the IPv4
        // loopback server.
        AddressFamily family =
            testsupport::ipv6LoopbackAvailable() ? AddressFamily::ipv6 : AddressFamily::ipv4;
        auto peer = std::make_unique<SilentPeer>(family);
        // A peer whose connects are answered is dropped, so callers test for null and skip.
        if (!peer->silent())
            peer.reset();
        return peer;
    }

    // The time connecting to candidates took, and its result in result.
    std::chrono::milliseconds timeConnecting(const std::vector<Endpoint>& candidates,
                                             ExchangeResult& result) {
        auto begin = Clock::now();
        // socket and reached are members, so each test reads the winning connection from them
        // after the call.
        result =
            http::connectToFirstReachable(candidates, false, settings, observer, socket, reached);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    }

    ScriptedServer server;
    testsupport::RecordingObserver observer;
    http::ExchangeSettings settings; // the real timeouts: 20 s to connect
    platform::TcpSocket socket;
    Endpoint reached;
};

TEST_F(ConnectRaceTest, SilentFirstAddressHoldsTheNextBackOnlyForTheAttemptDelay) {
    std::unique_ptr<SilentPeer> silent = silentPeer();
    if (!silent)
        GTEST_SKIP() << "this system answers a full listener's queue";
    const Endpoint working{IpAddress::ipv4Loopback(), server.port()};
    ExchangeResult result;

    // The silent address comes first, so the working one may start only after attemptDelay; the
    // time must lie between that delay and far below the 20 s connect timeout.
    auto took = timeConnecting({silent->endpoint(), working}, result);

    ASSERT_EQ(result, ExchangeResult::success) << observer.all();
    EXPECT_EQ(reached, working);
    EXPECT_TRUE(socket.valid());
    EXPECT_LT(took, 2000ms) << "not the 20 s of the silent address's connect timeout";
    // 20 ms of slack below attemptDelay on the lower bound.
    EXPECT_GE(took, settings.attemptDelay - 20ms) << "the first address had its head start";
    const std::string silentText = platform::endpointText(silent->endpoint());
    EXPECT_TRUE(observer.logged("正在连接 [" + silentText + "]", LogLevel::progress));
    EXPECT_TRUE(
        observer.logged("连接 [" + platform::endpointText(working) + "]成功", LogLevel::progress));
    // The silent attempt is given up once the other wins, so no timeout error may be logged for
    // it.
    EXPECT_FALSE(observer.logged("连接 [" + silentText + "]超时", LogLevel::error))
        << "the loser is closed, not timed out";
}

TEST_F(ConnectRaceTest, RefusingAddressLetsTheNextStartAtOnce) {
    // With a 10 s attempt delay the test would pass 2000 ms if a refused connect still held the
    // next one back; both refusals here must each release the next attempt at once.
    settings.attemptDelay = 10s;
    const Endpoint working{IpAddress::ipv4Loopback(), server.port()};
    // No listener is on this loopback port, so the connect is refused rather than left hanging.
    const Endpoint refusing{IpAddress::ipv4Loopback(), testsupport::unusedPort()};
    ExchangeResult result;

    auto took = timeConnecting({refusing, refusing, working}, result);

    ASSERT_EQ(result, ExchangeResult::success) << observer.all();
    EXPECT_EQ(reached, working);
    EXPECT_LT(took, 2000ms);
    EXPECT_TRUE(
        observer.logged("连接 [" + platform::endpointText(refusing) + "]失败", LogLevel::error));
}

// Each attempt gives up connectTimeout after its own start; together they end once the
// last has, not one timeout after another.
TEST_F(ConnectRaceTest, EveryAttemptKeepsItsOwnConnectTimeout) {
    std::unique_ptr<SilentPeer> first = silentPeer();
    std::unique_ptr<SilentPeer> second = silentPeer();
    if (!first || !second)
        GTEST_SKIP() << "this system answers a full listener's queue";
    settings.connectTimeout = 800ms;
    // The second attempt starts at 300 ms and times out at 300 + 800 = 1100 ms, the lower bound;
    // one timeout after another would take 1600 ms, above the 1450 ms ceiling.
    settings.attemptDelay = 300ms;
    ExchangeResult result;

    auto took = timeConnecting({first->endpoint(), second->endpoint()}, result);

    // Both attempts timing out gives retryable and leaves no socket.
    EXPECT_EQ(result, ExchangeResult::retryable);
    EXPECT_FALSE(socket.valid());
    EXPECT_GE(took, 1100ms - 20ms) << "the second attempt's own 800 ms";
    EXPECT_LT(took, 1450ms) << "not 800 ms after 800 ms";
    for (const SilentPeer* peer : {first.get(), second.get()}) {
        const std::string text = platform::endpointText(peer->endpoint());
        EXPECT_TRUE(observer.logged("连接 [" + text + "]超时", LogLevel::error)) << observer.all();
    }
}

TEST_F(ConnectRaceTest, StopRequestEndsTheRace) {
    std::unique_ptr<SilentPeer> silent = silentPeer();
    if (!silent)
        GTEST_SKIP() << "this system answers a full listener's queue";
    // With the observer asking to stop from the start, both silent attempts must end well before
    // any timeout.
    observer.stop = true;
    ExchangeResult result;
    auto took = timeConnecting({silent->endpoint(), silent->endpoint()}, result);
    EXPECT_EQ(result, ExchangeResult::stopped);
    EXPECT_LT(took, 1000ms);
}

// The whole first request to a name whose first address (IPv6) does not answer, straight
// to the server and through a proxy with such a name: the reply comes in well under the
// 20 s the silent address would otherwise cost.
TEST_F(ConnectRaceTest, NameWithASilentIpv6AddressIsReachedOverIpv4AtOnce) {
    // Both names resolve to ::1 first and then the IPv4 loopback, so a silent listener on ::1 at
    // the named port makes the IPv6 address hang.
    if (!testsupport::ipv6LoopbackAvailable())
        GTEST_SKIP() << "no ::1 on this machine";
    testsupport::ForwardProxy proxy;
    ASSERT_TRUE(proxy.waitUntilReady());
    const std::string content = testsupport::patternBytes(5000);
    server.serve("/v.mp4", testsupport::fileReply(content));
    struct Case {
        const char* label;
        std::string address;
        std::optional<std::string> proxy;
        std::uint16_t namedPort;
    } cases[] = {
        {"direct",          "http://dual.test:" + std::to_string(server.port()) + "/v.mp4", std::nullopt,
         server.port()},
        {"through a proxy", server.url("/v.mp4"),                                           "proxy.test:" + std::to_string(proxy.port()),
         proxy.port() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The silent peer takes the same port number on ::1 as the real listener has on IPv4, so
        // only the family tells the two addresses apart.
        SilentPeer silent(AddressFamily::ipv6, c.namedPort);
        if (!silent.silent())
            GTEST_SKIP() << "[::1]:" << c.namedPort << " is not free or not silent here";
        // lookupHost replaces name resolution: the direct case resolves the server's name and the
        // proxy case the proxy's, while the server address itself goes to the proxy.
        settings.lookupHost = [](const std::string& name) {
            EXPECT_TRUE(name == "dual.test" || name == "proxy.test") << name;
            return platform::LookupResult{
                {IpAddress::ipv6Loopback(), IpAddress::ipv4Loopback()}
            };
        };
        http::HttpSession session = testsupport::sessionFor(c.address, c.proxy);
        http::OpenReply reply;

        auto begin = Clock::now();
        ASSERT_EQ(http::sendFirstRequest(session, settings, observer, reply),
                  ExchangeResult::success)
            << observer.all();
        EXPECT_LT(Clock::now() - begin, 2000ms);

        const Endpoint v4Endpoint{IpAddress::ipv4Loopback(), c.namedPort};
        // connectedAddress records the IPv4 endpoint that won the race.
        EXPECT_EQ(session.connectedAddress, v4Endpoint);
        // The body may hold only part of the content, so it is compared with the prefix of the
        // same length.
        EXPECT_EQ(reply.body, content.substr(0, reply.body.size()));
        // A range request from offset 1000 on the same session must also succeed and return the
        // content from that offset.
        ASSERT_EQ(http::sendRangeRequest(session, 1000, settings, observer, reply),
                  ExchangeResult::success)
            << observer.all();
        EXPECT_EQ(reply.body, content.substr(1000, reply.body.size()));
    }
    // The direct case sends nothing through the proxy, so it sees exactly the two requests of the
    // proxy case.
    EXPECT_EQ(proxy.requests().size(), 2u) << "the first and the range request of the proxy case";
}

} // namespace
