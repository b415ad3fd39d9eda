/*
 * Checks the non-blocking TCP socket wrapper and name lookup over loopback: connecting, sending
 * and receiving, orderly close against reset, a refused connect, operations on an invalid socket,
 * and IPv6. Pair and receiveAll poll with short waits in bounded loops, so a broken socket fails a
 * test within seconds instead of hanging it. Tests that open sockets hold a SocketLibrary for as
 * long as those sockets live.
 */
#include "platform/socket.h"
#include "platform/socket_error.h"
#include "support/scripted_server.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::TcpSocket;
using platform::WaitResult;

constexpr std::uint32_t loopback = 0x7F000001;

// A listening socket and a connected pair of sockets over loopback.
struct Pair {
    // Port 0 lets the system choose the listening port, which localPort then hands to the client.
    // Accepting is polled up to 500 times 10 ms, and a connect still in progress then gets one
    // more second to complete.
    Pair() {
        listener = TcpSocket::open();
        EXPECT_TRUE(listener.listenOn({platform::IpAddress::ipv4(loopback), 0}, 4));
        client = TcpSocket::open();
        platform::ConnectStart start =
            client.startConnect({platform::IpAddress::ipv4(loopback), listener.localPort()});
        EXPECT_NE(start, platform::ConnectStart::failed);
        for (int i = 0; i < 500 && !server.valid(); ++i) {
            if (listener.waitReadable(10ms) == WaitResult::ready)
                server = listener.accept();
        }
        if (start == platform::ConnectStart::inProgress) {
            EXPECT_EQ(client.waitConnected(1000ms), WaitResult::ready);
        }
    }
    // Declared before the sockets, the library is constructed first and destroyed last, so it
    // outlives every socket of the pair.
    platform::SocketLibrary library;
    TcpSocket listener, client, server;
};

// Collects up to count bytes, waiting 10 ms whenever nothing is ready; it stops at count, after
// 500 rounds, at an orderly close (0 bytes) or at an error, so the result can be shorter than
// asked.
std::string receiveAll(TcpSocket& socket, std::size_t count) {
    std::string received;
    char piece[4096];
    for (int i = 0; i < 500 && received.size() < count; ++i) {
        platform::IoResult result = socket.receive(piece, sizeof piece);
        if (result.bytes > 0)
            received.append(piece, static_cast<std::size_t>(result.bytes));
        else if (result.wouldBlock())
            socket.waitReadable(10ms);
        else
            break;
    }
    return received;
}

TEST(TcpSocket, ConnectsSendsAndReceivesWithoutBlocking) {
    Pair pair;
    ASSERT_TRUE(pair.server.valid());
    char piece[16];
    platform::IoResult nothing = pair.server.receive(piece, sizeof piece);
    // No data yet on a non-blocking socket shows as would-block with the wouldBlock code, not as a
    // failure or a close.
    EXPECT_TRUE(nothing.wouldBlock());
    EXPECT_EQ(nothing.error, platform::socket_error::wouldBlock);
    EXPECT_EQ(pair.server.waitReadable(10ms), WaitResult::timedOut);
    EXPECT_EQ(pair.client.waitWritable(10ms), WaitResult::ready);
    platform::IoResult sent = pair.client.send("hello", 5);
    EXPECT_EQ(sent.bytes, 5);
    EXPECT_EQ(receiveAll(pair.server, 5), "hello");
    pair.client.close();
    pair.client.close(); // twice is harmless
    // After the peer closes in order, receiving gives 0 bytes with no error, which receiveAll
    // takes as the end.
    EXPECT_EQ(receiveAll(pair.server, 1), "");
    platform::IoResult closed = pair.server.receive(piece, sizeof piece);
    EXPECT_EQ(closed.bytes, 0);
    EXPECT_FALSE(closed.failed());
}

TEST(TcpSocket, ResetReachesThePeerAsConnectionReset) {
    Pair pair;
    ASSERT_TRUE(pair.server.valid());
    // With reset on close the peer must see connectionReset instead of the 0-byte orderly close.
    pair.server.resetOnClose();
    pair.server.close();
    platform::IoResult result{};
    char piece[16];
    for (int i = 0; i < 200; ++i) {
        result = pair.client.receive(piece, sizeof piece);
        if (!result.wouldBlock())
            break;
        pair.client.waitReadable(10ms);
    }
    // Under Wine the close can arrive in order; only that outcome skips instead of failing.
    if (testsupport::runningUnderWine() && result.bytes == 0 && !result.failed())
        GTEST_SKIP() << "Wine closes in order where Windows resets";
    EXPECT_EQ(result.error, platform::socket_error::connectionReset);
}

TEST(TcpSocket, RefusedConnectFails) {
    platform::SocketLibrary library;
    TcpSocket socket = TcpSocket::open();
    platform::ConnectStart start =
        socket.startConnect({platform::IpAddress::ipv4(loopback), testsupport::unusedPort()});
    // Starting at failed makes the check below pass when the connect failed at once and the loop
    // never ran.
    WaitResult wait = WaitResult::failed;
    for (int i = 0; i < 300 && start == platform::ConnectStart::inProgress; ++i) {
        wait = socket.waitConnected(10ms);
        if (wait != WaitResult::timedOut)
            break;
    }
    EXPECT_TRUE(start == platform::ConnectStart::failed || wait == WaitResult::failed);
    // Either way the socket's last error must be connectionRefused.
    EXPECT_EQ(socket.lastError(), platform::socket_error::connectionRefused);
}

TEST(TcpSocket, ClosedSocketFailsEveryOperation) {
    // A default-constructed socket is invalid; every operation on it reports failure, and moving
    // from it gives another invalid socket.
    TcpSocket socket;
    EXPECT_FALSE(socket.valid());
    char piece[4];
    EXPECT_TRUE(socket.receive(piece, sizeof piece).failed());
    EXPECT_EQ(socket.waitReadable(1ms), WaitResult::failed);
    TcpSocket moved = std::move(socket);
    EXPECT_FALSE(moved.valid());
}

TEST(NameLookup, GivesEveryAddressOfBothFamilies) {
    platform::LookupResult local = platform::lookupHost("localhost");
    EXPECT_EQ(local.failure, platform::LookupFailure::none);
    // Localhost must give at least IPv4 loopback, and every address it gives must be one of the
    // two loopbacks.
    EXPECT_NE(std::find(local.addresses.begin(), local.addresses.end(),
                        platform::IpAddress::ipv4(loopback)),
              local.addresses.end());
    for (const platform::IpAddress& address : local.addresses) {
        SCOPED_TRACE(platform::addressText(address));
        EXPECT_TRUE(address == platform::IpAddress::ipv4(loopback) ||
                    address == platform::IpAddress::ipv6Loopback());
    }
    // Literal text comes back as exactly one address, equal to the literal.
    platform::LookupResult literal = platform::lookupHost("::1");
    ASSERT_EQ(literal.addresses.size(), 1u);
    EXPECT_EQ(literal.addresses[0], platform::IpAddress::ipv6Loopback());
    platform::LookupResult dotted = platform::lookupHost("127.0.0.1");
    ASSERT_EQ(dotted.addresses.size(), 1u);
    EXPECT_EQ(dotted.addresses[0], platform::IpAddress::ipv4(loopback));
}

// The reserved ".invalid" domain never exists; a machine without a resolver to ask can
// only say "try again", which is the other kind.
TEST(NameLookup, TellsAnUnknownNameFromATemporaryFailure) {
    platform::LookupResult result = platform::lookupHost("no-such-host.invalid");
    EXPECT_TRUE(result.addresses.empty());
    if (result.failure == platform::LookupFailure::temporary)
        GTEST_SKIP() << "no resolver answered on this machine";
    EXPECT_EQ(result.failure, platform::LookupFailure::nameUnknown);
}

TEST(TcpSocket, ConnectsOverIpv6Loopback) {
    // Skipped when the machine has no IPv6 loopback; both sockets are opened for the IPv6 family
    // explicitly.
    if (!testsupport::ipv6LoopbackAvailable())
        GTEST_SKIP() << "no ::1 on this machine";
    platform::SocketLibrary library;
    const platform::IpAddress v6 = platform::IpAddress::ipv6Loopback();
    TcpSocket listener = TcpSocket::open(platform::AddressFamily::ipv6);
    ASSERT_TRUE(listener.listenOn({v6, 0}, 4));
    TcpSocket client = TcpSocket::open(platform::AddressFamily::ipv6);
    platform::ConnectStart start = client.startConnect({v6, listener.localPort()});
    ASSERT_NE(start, platform::ConnectStart::failed);
    TcpSocket server;
    for (int i = 0; i < 500 && !server.valid(); ++i) {
        if (listener.waitReadable(10ms) == WaitResult::ready)
            server = listener.accept();
    }
    ASSERT_TRUE(server.valid());
    if (start == platform::ConnectStart::inProgress) {
        ASSERT_EQ(client.waitConnected(1000ms), WaitResult::ready);
    }
    EXPECT_EQ(client.send("v6", 2).bytes, 2);
    EXPECT_EQ(receiveAll(server, 2), "v6");
}

} // namespace
