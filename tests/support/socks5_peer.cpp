/*
 * Serves each accepted client on a listener thread along a fixed path: greet reads the offered
 * methods and, when asked for, a login; readTarget reads the connection request; serve answers it;
 * and, when a loopback target accepts, carry relays bytes both ways. The setters' settings live
 * under lock_ and are copied under it at each step, so a test may change them while clients are
 * served. Every client is recorded once, with as much as was read before its talk ended.
 */
#include "support/socks5_peer.h"

#include "platform/clock.h"

#include <algorithm>

namespace testsupport {

namespace {

using namespace std::chrono_literals;
using platform::Clock;
using platform::TcpSocket;
using platform::WaitResult;

// Each receive call gets this long in total to collect its bytes, counted from its own start.
constexpr auto handshakeLimit = 5s;
constexpr char replyOk[] = {5, 0, 0, 1, 127, 0, 0, 1, 0, 0};
constexpr char replyUnreachable[] = {5, 4, 0, 1, 0, 0, 0, 0, 0, 0};
constexpr char replyNotAllowed[] = {5, 2, 0, 1, 0, 0, 0, 0, 0, 0};

// Reads the port high byte first from the last two bytes; callers pass a whole request whose size
// readTarget has already received.
std::uint16_t portOf(const std::string& bytes) {
    auto high = static_cast<unsigned char>(bytes[bytes.size() - 2]);
    auto low = static_cast<unsigned char>(bytes[bytes.size() - 1]);
    return static_cast<std::uint16_t>(high << 8 | low);
}

} // namespace

Socks5Peer::Socks5Peer() : listener_(platform::AddressFamily::ipv4) {
    listener_.start([this](TcpSocket client) { serve(std::move(client)); });
}

Socks5Peer::~Socks5Peer() {
    listener_.stop();
}

void Socks5Peer::requireLogin(std::string user, std::string password) {
    std::lock_guard guard(lock_);
    login_ = std::make_pair(std::move(user), std::move(password));
}

void Socks5Peer::answerGreetingWith(std::string bytes) {
    std::lock_guard guard(lock_);
    greetingAnswer_ = std::move(bytes);
}

void Socks5Peer::answerRequestWith(std::string bytes) {
    std::lock_guard guard(lock_);
    requestAnswer_ = std::move(bytes);
}

void Socks5Peer::keepSilent() {
    std::lock_guard guard(lock_);
    silent_ = true;
}

void Socks5Peer::knowName(std::string name) {
    std::lock_guard guard(lock_);
    knownNames_.push_back(std::move(name));
}

std::vector<SocksRequest> Socks5Peer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void Socks5Peer::record(const SocksRequest& request) {
    std::lock_guard guard(lock_);
    requests_.push_back(request);
}

// Appends until bytes holds size bytes in total, not size new ones, so callers can grow one buffer
// step by step as each length byte arrives. Returns false on a closed or failed socket, on stop,
// or after handshakeLimit; a would-block waits up to 10 ms for data and tries again.
bool Socks5Peer::receive(TcpSocket& socket, std::string& bytes, std::size_t size) {
    const auto deadline = Clock::now() + handshakeLimit;
    char piece[512];
    while (bytes.size() < size) {
        if (listener_.stopping() || Clock::now() > deadline)
            return false;
        platform::IoResult result =
            socket.receive(piece, std::min(sizeof piece, size - bytes.size()));
        if (result.bytes > 0)
            bytes.append(piece, static_cast<std::size_t>(result.bytes));
        else if (!result.wouldBlock())
            return false;
        else
            socket.waitReadable(10ms);
    }
    return true;
}

// The method choice, and the login when the proxy wants one; false when the talk ends.
bool Socks5Peer::greet(TcpSocket& client, SocksRequest& request) {
    // The second byte counts the methods that follow, so the first read of 2 tells how far the
    // second must go: with a count of 2 the greeting grows to 4 bytes.
    if (!receive(client, request.greeting, 2) ||
        !receive(client, request.greeting, 2 + static_cast<unsigned char>(request.greeting[1])))
        return false;
    std::optional<std::string> answer;
    std::optional<std::pair<std::string, std::string>> login;
    bool silent = false;
    {
        // Copied under the lock so the rest of the talk uses one consistent set of settings even
        // if a test changes them meanwhile.
        std::lock_guard guard(lock_);
        answer = greetingAnswer_;
        login = login_;
        silent = silent_;
    }
    if (silent) {
        // The connection stays open without an answer while this pause lasts; returning false then
        // ends the talk.
        listener_.pause(30s);
        return false;
    }
    if (answer) {
        listener_.sendAll(client, *answer);
        return false;
    }
    const std::string methods = request.greeting.substr(2);
    const char wanted = login ? '\x02' : '\x00';
    // The client must offer the one method byte this peer accepts, chosen by whether a login is
    // required; otherwise it gets the refusal and the talk ends.
    if (methods.find(wanted) == std::string::npos) {
        listener_.sendAll(client, std::string("\x05\xFF", 2));
        return false;
    }
    if (!listener_.sendAll(client, std::string{'\x05', wanted}))
        return false;
    if (!login)
        return true;
    std::string bytes;
    if (!receive(client, bytes, 2))
        return false;
    // The user name follows its length byte at index 1, and the password's length byte sits at
    // userEnd: a 4-byte user gives userEnd 6, and the message is complete at 7 plus the byte at
    // index 6.
    const std::size_t userEnd = 2 + static_cast<unsigned char>(bytes[1]);
    if (!receive(client, bytes, userEnd + 1) ||
        !receive(client, bytes, userEnd + 1 + static_cast<unsigned char>(bytes[userEnd])))
        return false;
    request.user = bytes.substr(2, userEnd - 2);
    request.password = bytes.substr(userEnd + 1);
    const bool accepted = request.user == login->first && request.password == login->second;
    // The login reply goes out whether accepted or not; only an accepted login lets serve go on to
    // read the target.
    listener_.sendAll(client, std::string{'\x01', accepted ? '\x00' : '\x01'});
    return accepted;
}

bool Socks5Peer::readTarget(TcpSocket& client, SocksRequest& request) {
    std::string bytes;
    // Five bytes reach the address type at index 3 and, for a name, its length at index 4; the
    // full size then follows from the type.
    if (!receive(client, bytes, 5))
        return false;
    request.addressType = bytes[3];
    std::size_t size = 0;
    // A 9-byte name gives 5 + 9 + 2 = 16 bytes; an unknown type leaves size 0 and the talk ends.
    if (request.addressType == 1)
        size = 4 + 4 + 2;
    else if (request.addressType == 4)
        size = 4 + 16 + 2;
    else if (request.addressType == 3)
        size = 5 + static_cast<unsigned char>(bytes[4]) + 2;
    if (size == 0 || !receive(client, bytes, size))
        return false;
    request.port = portOf(bytes);
    if (request.addressType == 3) {
        // The name lies between the 5-byte head and the 2-byte port.
        request.host = bytes.substr(5, bytes.size() - 7);
    } else {
        platform::IpAddress address;
        address.family = request.addressType == 1 ? platform::AddressFamily::ipv4
                                                  : platform::AddressFamily::ipv6;
        // The address bytes lie between the 4-byte head and the port: 4 of them for IPv4, 16 for
        // IPv6.
        std::copy(bytes.begin() + 4, bytes.end() - 2, address.bytes.begin());
        request.host = platform::addressText(address);
    }
    return true;
}

std::optional<platform::IpAddress> Socks5Peer::targetAddress(const SocksRequest& request) const {
    // A name resolves only when a test registered it with knowName, and then always to 127.0.0.1.
    if (request.addressType == 3) {
        std::lock_guard guard(lock_);
        if (std::find(knownNames_.begin(), knownNames_.end(), request.host) != knownNames_.end())
            return platform::IpAddress::ipv4Loopback();
        return std::nullopt;
    }
    // Only loopback targets: a test proxy must never reach out of the machine.
    std::optional<platform::IpAddress> address = platform::parseIpAddress(request.host);
    if (address == platform::IpAddress::ipv4Loopback() ||
        address == platform::IpAddress::ipv6Loopback())
        return address;
    return std::nullopt;
}

void Socks5Peer::serve(TcpSocket client) {
    SocksRequest request;
    const bool greeted = greet(client, request);
    // The request is recorded in both branches, so a test sees how far a failed talk got.
    if (!greeted || !readTarget(client, request)) {
        record(request);
        return;
    }
    record(request);
    std::optional<std::string> answer;
    {
        std::lock_guard guard(lock_);
        answer = requestAnswer_;
    }
    if (answer) {
        listener_.sendAll(client, *answer);
        return;
    }
    // The connect is attempted only after any scripted answer has been ruled out; a target that is
    // not allowed gets the refusal reply.
    std::optional<platform::IpAddress> address = targetAddress(request);
    if (!address) {
        listener_.sendAll(client, std::string(replyNotAllowed, sizeof replyNotAllowed));
        return;
    }
    TcpSocket server = TcpSocket::open(address->family);
    platform::ConnectStart start = server.startConnect({*address, request.port});
    // Polls the connect in 5 ms steps, at most 1000 of them (about 5 s); a ready wait counts as
    // connected and any other result that is not a timeout counts as failed.
    for (int i = 0; i < 1000 && start == platform::ConnectStart::inProgress; ++i) {
        WaitResult wait = server.waitConnected(5ms);
        if (wait != WaitResult::timedOut)
            start = wait == WaitResult::ready ? platform::ConnectStart::connected
                                              : platform::ConnectStart::failed;
    }
    if (start != platform::ConnectStart::connected) {
        listener_.sendAll(client, std::string(replyUnreachable, sizeof replyUnreachable));
        return;
    }
    // Relaying starts only when the success reply has gone out in full.
    if (listener_.sendAll(client, std::string(replyOk, sizeof replyOk)))
        carry(client, server);
}

// Each round moves what is available in each direction through one shared buffer. A read that
// would block is no end, but a closed or failed read, or a failed send, ends the relay; when
// neither side moved data it waits up to 2 ms on the server socket before the next round.
void Socks5Peer::carry(TcpSocket& client, TcpSocket& server) {
    char piece[65536];
    const auto pump = [&](TcpSocket& from, TcpSocket& to, bool& moved) {
        platform::IoResult result = from.receive(piece, sizeof piece);
        moved = result.bytes > 0;
        if (result.bytes > 0)
            return listener_.sendAll(
                to, std::string_view(piece, static_cast<std::size_t>(result.bytes)));
        return result.wouldBlock();
    };
    for (;;) {
        bool towardsServer = false, towardsClient = false;
        if (listener_.stopping() || !pump(client, server, towardsServer) ||
            !pump(server, client, towardsClient))
            return;
        if (!towardsServer && !towardsClient)
            server.waitReadable(2ms);
    }
}

} // namespace testsupport
