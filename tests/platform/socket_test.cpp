#include "platform/socket.h"
#include "platform/socket_error.h"
#include "support/scripted_server.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::TcpSocket;
using platform::WaitResult;

constexpr std::uint32_t loopback = 0x7F000001;

TEST(DottedAddress, ParsesFourPartsOnly) {
    EXPECT_EQ(platform::parseDottedAddress("127.0.0.1"), loopback);
    EXPECT_EQ(platform::parseDottedAddress("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(platform::parseDottedAddress("010.001.0.9"), 0x0A010009u);
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.1000", "a.b.c.d",
                            "1..2.3", "1.2.3.4 ", " 1.2.3.4", "localhost", "1.2.3.-4"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(platform::parseDottedAddress(bad));
    }
    EXPECT_EQ(platform::dottedText(0xC0A80102u), "192.168.1.2");
}

// A listening socket and a connected pair of sockets over loopback.
struct Pair {
    Pair() {
        listener = TcpSocket::open();
        EXPECT_TRUE(listener.listenOn({loopback, 0}, 4));
        client = TcpSocket::open();
        platform::ConnectStart start = client.startConnect({loopback, listener.localPort()});
        EXPECT_NE(start, platform::ConnectStart::failed);
        for (int i = 0; i < 500 && !server.valid(); ++i) {
            if (listener.waitReadable(10ms) == WaitResult::ready)
                server = listener.accept();
        }
        if (start == platform::ConnectStart::inProgress) {
            EXPECT_EQ(client.waitConnected(1000ms), WaitResult::ready);
        }
    }
    platform::SocketLibrary library;
    TcpSocket listener, client, server;
};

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
    EXPECT_TRUE(nothing.wouldBlock());
    EXPECT_EQ(nothing.error, platform::socket_error::wouldBlock);
    EXPECT_EQ(pair.server.waitReadable(10ms), WaitResult::timedOut);
    EXPECT_EQ(pair.client.waitWritable(10ms), WaitResult::ready);
    platform::IoResult sent = pair.client.send("hello", 5);
    EXPECT_EQ(sent.bytes, 5);
    EXPECT_EQ(receiveAll(pair.server, 5), "hello");
    pair.client.close();
    pair.client.close(); // twice is harmless
    EXPECT_EQ(receiveAll(pair.server, 1), "");
    platform::IoResult closed = pair.server.receive(piece, sizeof piece);
    EXPECT_EQ(closed.bytes, 0);
    EXPECT_FALSE(closed.failed());
}

TEST(TcpSocket, ResetReachesThePeerAsConnectionReset) {
    Pair pair;
    ASSERT_TRUE(pair.server.valid());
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
    if (testsupport::runningUnderWine() && result.bytes == 0 && !result.failed())
        GTEST_SKIP() << "Wine closes in order where Windows resets";
    EXPECT_EQ(result.error, platform::socket_error::connectionReset);
}

TEST(TcpSocket, RefusedConnectFails) {
    platform::SocketLibrary library;
    TcpSocket socket = TcpSocket::open();
    platform::ConnectStart start = socket.startConnect({loopback, testsupport::unusedPort()});
    WaitResult wait = WaitResult::failed;
    for (int i = 0; i < 300 && start == platform::ConnectStart::inProgress; ++i) {
        wait = socket.waitConnected(10ms);
        if (wait != WaitResult::timedOut)
            break;
    }
    EXPECT_TRUE(start == platform::ConnectStart::failed || wait == WaitResult::failed);
    EXPECT_EQ(socket.lastError(), platform::socket_error::connectionRefused);
}

TEST(TcpSocket, ClosedSocketFailsEveryOperation) {
    TcpSocket socket;
    EXPECT_FALSE(socket.valid());
    char piece[4];
    EXPECT_TRUE(socket.receive(piece, sizeof piece).failed());
    EXPECT_EQ(socket.waitReadable(1ms), WaitResult::failed);
    TcpSocket moved = std::move(socket);
    EXPECT_FALSE(moved.valid());
}

TEST(NameLookup, FindsLocalhost) {
    EXPECT_EQ(platform::lookupIpv4("localhost"), loopback);
    EXPECT_EQ(platform::lookupIpv4("127.0.0.1"), loopback);
}

} // namespace
