// Exchanges over https through a TLS front the test runs with certificates it makes: which
// names a certificate covers, the name sent as SNI, and where cookies of an https hop go.

#include "download/http/exchange_fixture.h"
#include "download/http/secure_connection.h"
#include "support/forward_proxy.h"
#include "support/scripted_server.h"
#include "support/test_certificates.h"
#include "support/tls_front_posix.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using http::ExchangeResult;
using http::HandshakeEnd;
using testsupport::ScriptedServer;
using testsupport::TlsFront;

// The certificates are shared by every test in the suite, while each test gets its own scripted
// server, observer, settings and reply, so nothing recorded by one test's server is seen by
// another.
class ExchangeTls : public testing::Test {
protected:
    static void SetUpTestSuite() { certificates_ = new testsupport::TestCertificates; }
    // Deleting and resetting the pointer leaves no dangling certificates once the suite ends.
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }
    void SetUp() override {
        // Checking here shows the certificate log once, rather than as a handshake failure in
        // every case.
        ASSERT_TRUE(certificates_->made()) << certificates_->log();
        ASSERT_TRUE(server.waitUntilReady());
        // Exchanges and handshakes take the test CA from these settings, so certificates served by
        // the fronts are checked against it.
        settings.tls.caCertificateFile = certificates_->caFile();
    }

    // A handshake with the front for hostName, over a connection to 127.0.0.1: the name
    // is checked without being looked up.
    HandshakeEnd shakeHandsAs(TlsFront& front, const std::string& hostName) {
        std::string problem;
        std::shared_ptr<platform::TlsContext> context =
            platform::TlsContext::create(settings.tls, problem);
        EXPECT_TRUE(context) << problem;
        // Returning failed lets the case loop go on to the other cases; the EXPECT above has
        // already recorded the fault.
        if (!context)
            return HandshakeEnd::failed;
        platform::TcpSocket socket = platform::TcpSocket::open();
        const platform::Endpoint endpoint{platform::IpAddress::ipv4Loopback(), front.port()};
        // At most 200 waits of 10ms, about two seconds; a connect that does not report inProgress
        // skips the loop, and any result other than timedOut ends it early.
        if (socket.startConnect(endpoint) == platform::ConnectStart::inProgress)
            for (int step = 0; step < 200; ++step)
                if (socket.waitConnected(10ms) != platform::WaitResult::timedOut)
                    break;
        platform::ByteStream stream(std::move(socket));
        return http::shakeHands(*context, hostName, stream, {2000ms, 10ms}, [] { return false; })
            .end;
    }

    static testsupport::TestCertificates* certificates_;
    ScriptedServer server;
    testsupport::RecordingObserver observer;
    http::ExchangeSettings settings = testsupport::quickSettings();
    http::OpenReply reply;
};

// Null until SetUpTestSuite runs.
testsupport::TestCertificates* ExchangeTls::certificates_ = nullptr;

// Only a single trailing dot is dropped: two dots, a lone dot and an address are left as they are.
TEST(CertificateName, LosesOneFinalDotOnly) {
    EXPECT_EQ(http::certificateName("a.example.test."), "a.example.test");
    EXPECT_EQ(http::certificateName("a.example.test"), "a.example.test");
    EXPECT_EQ(http::certificateName("a.example.test.."), "a.example.test..");
    EXPECT_EQ(http::certificateName("."), ".");
    EXPECT_EQ(http::certificateName("127.0.0.1"), "127.0.0.1");
}

// Each front forwards to the scripted server, but only the handshake is tested here.
TEST_F(ExchangeTls, WildcardCoversOneWholeLabelAndAFinalDotIsNoOtherName) {
    TlsFront wildcard(certificates_->wildcard(), server.port());
    TlsFront partial(certificates_->partialWildcard(), server.port());
    ASSERT_TRUE(wildcard.ready());
    ASSERT_TRUE(partial.ready());
    struct Case {
        TlsFront* front;
        const char* hostName;
        HandshakeEnd end;
        const char* serverName; // sent as SNI
    } cases[] = {
        {&wildcard, "foo.example.test",   HandshakeEnd::secured,  "foo.example.test"  },
        {&wildcard, "FOO.Example.Test",   HandshakeEnd::secured,  "FOO.Example.Test"  },
        {&wildcard, "foo.example.test.",  HandshakeEnd::secured,  "foo.example.test"  },
        {&wildcard, "foo.example.test..", HandshakeEnd::rejected, nullptr             },
        {&wildcard, "example.test",       HandshakeEnd::rejected, "example.test"      },
        {&wildcard, "a.foo.example.test", HandshakeEnd::rejected, "a.foo.example.test"},
 // "f*" is no wildcard a browser takes: it covers nothing.
        {&partial,  "foo.example.test",   HandshakeEnd::rejected, "foo.example.test"  },
        {&partial,  "f.example.test",     HandshakeEnd::rejected, "f.example.test"    },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostName);
        // The front keeps the names of earlier cases, so counting first lets the check below look
        // only at this handshake's SNI.
        const std::size_t before = c.front->serverNames().size();
        EXPECT_EQ(shakeHandsAs(*c.front, c.hostName), c.end);
        // A null serverName, as for "foo.example.test..", means no SNI is checked and the case
        // only expects rejection.
        if (!c.serverName)
            continue;
        const std::vector<std::string> names = c.front->serverNames();
        ASSERT_EQ(names.size(), before + 1);
        // The mixed-case case shows SNI keeps the caller's case, while "foo.example.test." shows
        // the trailing dot is dropped before sending.
        EXPECT_EQ(names.back(), c.serverName);
    }
}

// The system may not look "localhost." up; the test's proxy takes it for localhost.
TEST_F(ExchangeTls, HostWithAFinalDotIsVerifiedWithoutItAndKeepsItInTheHostLine) {
    TlsFront front(certificates_->good(), server.port());
    testsupport::ForwardProxy proxy;
    ASSERT_TRUE(front.ready());
    ASSERT_TRUE(proxy.waitUntilReady());
    const std::string content = testsupport::patternBytes(5000);
    server.serve("/dot.mp4", testsupport::fileReply(content));
    // The session goes through the proxy, so the name "localhost." is resolved by the proxy rather
    // than by the system.
    http::HttpSession session = testsupport::sessionFor(
        "https://localhost.:" + std::to_string(front.port()) + "/dot.mp4", proxy.hostAndPort());

    ASSERT_EQ(http::sendFirstRequest(session, settings, observer, reply), ExchangeResult::success)
        << observer.all();
    ASSERT_FALSE(front.serverNames().empty());
    // SNI and certificate checks use the name without its dot.
    EXPECT_EQ(front.serverNames().back(), "localhost");
    ASSERT_EQ(server.requests().size(), 1u);
    // The Host line and the CONNECT line below keep the name as written, dot included.
    EXPECT_EQ(server.requests()[0].header("Host"), "localhost.:" + std::to_string(front.port()));
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].requestLine,
              "CONNECT localhost.:" + std::to_string(front.port()) + " HTTP/1.1");
}

// A Secure cookie an https hop sets goes back only over https, and no cookie of the chain
// reaches a host that did not set it.
TEST_F(ExchangeTls, CookiesOfAnHttpsHopStayWithTheirHostAndScheme) {
    TlsFront front(certificates_->good(), server.port());
    ASSERT_TRUE(front.ready());
    const std::string secure = "https://localhost:" + std::to_string(front.port());
    const std::string plain = "http://localhost:" + std::to_string(server.port());
    const std::string third = "http://127.0.0.1:" + std::to_string(server.port());
    server.serve("/start", testsupport::redirectReply(
                               302, plain + "/plain",
                               "Set-Cookie: sec=1; Secure; Domain=localhost; Path=/\r\n"
                               "Set-Cookie: open=2; Domain=localhost; Path=/\r\n"));
    server.serve("/plain", testsupport::redirectReply(302, third + "/third"));
    server.serve("/third", testsupport::redirectReply(302, secure + "/back"));
    server.serve("/back", testsupport::fileReply(testsupport::patternBytes(3000)));
    http::HttpSession session = testsupport::sessionFor(secure + "/start");

    ASSERT_EQ(http::sendFirstRequest(session, settings, observer, reply), ExchangeResult::success)
        << observer.all();

    // A missing request yields "?", which fails the comparison as well as the size check.
    const auto cookieOf = [this](const char* target) {
        const auto requests = server.requestsFor(target);
        EXPECT_EQ(requests.size(), 1u) << target;
        return requests.empty() ? std::string("?") : requests[0].header("Cookie");
    };
    // No cookies exist before the first reply sets them.
    EXPECT_EQ(cookieOf("/start"), "");
    EXPECT_EQ(cookieOf("/plain"), "open=2"); // plain http: not the Secure one
    EXPECT_EQ(cookieOf("/third"), "");       // another host: none
    // Back on https at localhost, both cookies are sent, in the order they were set.
    EXPECT_EQ(cookieOf("/back"), "sec=1; open=2");
}

} // namespace
