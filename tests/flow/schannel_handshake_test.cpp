// The platform's TLS sessions (Schannel) against the servers of tls_flow.sh, below the window:
// what each certificate gives, how soon, and that the data of a secured session arrives.

#include "platform/socket.h"
#include "platform/tls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using platform::CertificateProblem;
using platform::TlsFailureKind;
using platform::TlsProgress;

std::uint16_t portOf(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value)
        return 0;
    std::string url(value);
    return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

// end starts as failed, so a session that could not begin reads as a failure; took then stays
// zero.
struct Handshake {
    TlsProgress end = TlsProgress::failed;
    platform::TlsFailure failure;
    std::chrono::steady_clock::duration took{};
    std::unique_ptr<platform::TlsSession> session;
};

// The server name passed is "localhost"; the wrong-name server's certificate is judged against it.
Handshake shakeHands(platform::TlsContext& context, platform::TcpSocket& socket) {
    Handshake result;
    const auto start = std::chrono::steady_clock::now();
    result.session = platform::TlsSession::begin(context, socket, "localhost");
    if (!result.session)
        return result;
    // Ends on done, on failed, or once 20 seconds have passed since start; on that timeout, end
    // keeps the last step, such as wantRead, which matches neither expected outcome.
    for (;;) {
        TlsProgress progress = result.session->handshake();
        if (progress == TlsProgress::done || progress == TlsProgress::failed ||
            std::chrono::steady_clock::now() - start > 20s) {
            result.end = progress;
            result.failure = result.session->failure();
            break;
        }
        // Waits up to 10 ms in the direction the session asked for, then steps the handshake
        // again.
        if (progress == TlsProgress::wantWrite)
            socket.waitWritable(10ms);
        else
            socket.waitReadable(10ms);
    }
    result.took = std::chrono::steady_clock::now() - start;
    return result;
}

bool connect(platform::TcpSocket& socket, std::uint16_t port) {
    socket = platform::TcpSocket::open(platform::AddressFamily::ipv4);
    if (socket.startConnect({platform::IpAddress::ipv4Loopback(), port}) ==
        platform::ConnectStart::failed)
        return false;
    // Up to 500 polls of 10 ms each, about five seconds, before the connect counts as failed.
    for (int step = 0; step < 500; ++step) {
        platform::WaitResult wait = socket.waitConnected(10ms);
        // Any result but timedOut ends the wait; only ready counts as connected.
        if (wait != platform::WaitResult::timedOut)
            return wait == platform::WaitResult::ready;
    }
    return false;
}

class SchannelHandshake : public testing::Test {
protected:
    void SetUp() override {
        // Without the good server's variable, the servers are taken to be absent and every test is
        // skipped.
        if (!std::getenv("SWFDL_TEST_TLS_GOOD"))
            GTEST_SKIP() << "run through tests/flow/tls_flow.sh, which starts the servers";
        std::string problem;
        context = platform::TlsContext::create({}, problem);
        ASSERT_TRUE(context) << problem;
    }
    // Members are destroyed in reverse order, so context goes before library.
    platform::SocketLibrary library;
    std::shared_ptr<platform::TlsContext> context;
};

TEST_F(SchannelHandshake, EachCertificateGetsItsVerdictWithoutWaiting) {
    struct Case {
        const char* server;
        TlsProgress end;
        CertificateProblem problem;
    } cases[] = {
        {"SWFDL_TEST_TLS_GOOD",       TlsProgress::done,   CertificateProblem::none        },
        {"SWFDL_TEST_TLS_WRONG_NAME", TlsProgress::failed, CertificateProblem::nameMismatch},
        {"SWFDL_TEST_TLS_EXPIRED",    TlsProgress::failed, CertificateProblem::expired     },
        {"SWFDL_TEST_TLS_UNTRUSTED",  TlsProgress::failed, CertificateProblem::untrusted   },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        platform::TcpSocket socket;
        ASSERT_TRUE(connect(socket, portOf(c.server)));
        Handshake result = shakeHands(*context, socket);
        EXPECT_EQ(result.end, c.end) << result.failure.detail;
        EXPECT_EQ(result.failure.problem, c.problem) << result.failure.detail;
        // The failure kind is checked only for the cases expected to fail.
        if (c.end == TlsProgress::failed) {
            EXPECT_EQ(result.failure.kind, TlsFailureKind::certificateRejected);
        }
        // The first handshake of a process loads the TLS library (over a second under Wine
        // on a busy machine); none waits for a revocation server or a retry.
        EXPECT_LT(result.took, 5s);
        std::printf("%s: %.3f s %s\n", c.server, std::chrono::duration<double>(result.took).count(),
                    result.failure.detail.c_str());
    }
}

// Other failures sort as the engine needs them: a server that does not speak TLS refuses
// (the same on every try), a connection that closes mid-handshake is cut (worth a retry).
TEST_F(SchannelHandshake, PlainServerRefusesAndAClosedConnectionIsCut) {
    // The plain server's reply is not TLS, so the handshake is expected to fail as refused.
    platform::TcpSocket plain;
    ASSERT_TRUE(connect(plain, portOf("SWFDL_TEST_TLS_PLAIN")));
    Handshake refused = shakeHands(*context, plain);
    EXPECT_EQ(refused.end, TlsProgress::failed);
    EXPECT_EQ(refused.failure.kind, TlsFailureKind::handshakeRefused) << refused.failure.detail;

    platform::TcpSocket listener = platform::TcpSocket::open(platform::AddressFamily::ipv4);
    // Port 0 lets the system pick a free loopback port, which localPort reads back for the client.
    ASSERT_TRUE(listener.listenOn({platform::IpAddress::ipv4Loopback(), 0}, 4));
    platform::TcpSocket client;
    ASSERT_TRUE(connect(client, listener.localPort()));
    // Waits for the pending connection before accepting, so accept does not come up empty.
    ASSERT_EQ(listener.waitReadable(2000ms), platform::WaitResult::ready);
    platform::TcpSocket accepted = listener.accept();
    ASSERT_TRUE(accepted.valid());
    // Closed before any handshake bytes are read, so the client's handshake meets a connection
    // that ends partway.
    accepted.close();
    Handshake cut = shakeHands(*context, client);
    EXPECT_EQ(cut.end, TlsProgress::failed);
    EXPECT_EQ(cut.failure.kind, TlsFailureKind::connectionCut) << cut.failure.detail;
}

TEST_F(SchannelHandshake, SecuredSessionCarriesARequestAndTheWholeReply) {
    platform::TcpSocket socket;
    ASSERT_TRUE(connect(socket, portOf("SWFDL_TEST_TLS_GOOD")));
    Handshake result = shakeHands(*context, socket);
    ASSERT_EQ(result.end, TlsProgress::done) << result.failure.detail;
    const std::string request =
        "GET /player/e/6/v.mp4 HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    std::size_t sent = 0;
    // A partial write advances sent by the bytes taken; wouldBlock waits for room and tries the
    // rest again.
    while (sent < request.size()) {
        platform::IoResult wrote =
            result.session->write(request.data() + sent, request.size() - sent);
        if (wrote.wouldBlock()) {
            socket.waitWritable(10ms);
            continue;
        }
        ASSERT_FALSE(wrote.failed()) << wrote.error;
        sent += static_cast<std::size_t>(wrote.bytes);
    }
    std::string reply;
    char buffer[20480];
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Bounds the whole read loop to 20 seconds from its first pass.
        ASSERT_LT(std::chrono::steady_clock::now() - start, 20s);
        platform::IoResult read = result.session->read(buffer, sizeof buffer);
        // Data was read, so it reads again at once without waiting on the socket.
        if (read.bytes > 0) {
            reply.append(buffer, static_cast<std::size_t>(read.bytes));
            continue;
        }
        // Zero bytes without failure means the server closed the stream, which Connection: close
        // asks for after the reply.
        if (!read.failed())
            break; // closed
        ASSERT_TRUE(read.wouldBlock()) << read.error;
        // When the session reports pending data, it reads again at once instead of waiting on the
        // socket.
        if (!result.session->hasPending())
            socket.waitReadable(10ms);
    }
    const std::size_t body = reply.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK");
    // Body length is everything after the blank line: 3 * 1048576 + 12345 = 3158073 bytes.
    EXPECT_EQ(reply.size() - body - 4, 3u * 1024 * 1024 + 12345) << "the whole file";
    EXPECT_FALSE(result.session->resumed()) << "the first handshake of this context";
}

} // namespace
