#pragma once
// A SOCKS5 proxy for tests, on 127.0.0.1 and a port the system picks: it speaks the
// handshake of RFC 1928 (with the login of RFC 1929 when asked to), connects to loopback
// targets only and carries the bytes both ways. Any of its answers can be replaced by
// scripted bytes, so that tests can see how a client takes refusals and broken replies.

#include "platform/socket.h"
#include "support/loopback_listener.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// What one client asked for.
struct SocksRequest {
    std::string greeting; // the methods offered, as sent
    std::string user;     // of the login, when one was given
    std::string password;
    int addressType = 0; // 1 IPv4, 3 name, 4 IPv6; 0 when no request came
    std::string host;    // the address as text, or the name
    std::uint16_t port = 0;
};

class Socks5Peer {
public:
    Socks5Peer();
    ~Socks5Peer();
    Socks5Peer(const Socks5Peer&) = delete;
    Socks5Peer& operator=(const Socks5Peer&) = delete;

    [[nodiscard]] bool waitUntilReady(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return listener_.waitUntilReady(limit);
    }
    std::uint16_t port() const { return listener_.port(); }
    std::string hostAndPort() const { return listener_.hostAndPort(); }

    // The login method, and only it, is accepted, with this user name and password.
    void requireLogin(std::string user, std::string password);
    // The method choice is answered with exactly these bytes, and nothing more is done.
    void answerGreetingWith(std::string bytes);
    // The connection request is answered with exactly these bytes, and nothing more is done.
    void answerRequestWith(std::string bytes);
    // The greeting gets no answer at all: the connection stays open, silent, until the stop.
    void keepSilent();
    // A name that only this proxy knows, standing for 127.0.0.1.
    void knowName(std::string name);

    std::vector<SocksRequest> requests() const;

private:
    void serve(platform::TcpSocket client);
    bool receive(platform::TcpSocket& socket, std::string& bytes, std::size_t size);
    bool greet(platform::TcpSocket& client, SocksRequest& request);
    bool readTarget(platform::TcpSocket& client, SocksRequest& request);
    std::optional<platform::IpAddress> targetAddress(const SocksRequest& request) const;
    void carry(platform::TcpSocket& client, platform::TcpSocket& server);
    void record(const SocksRequest& request);

    mutable std::mutex lock_;
    std::optional<std::pair<std::string, std::string>> login_;
    std::optional<std::string> greetingAnswer_;
    bool silent_ = false;
    std::optional<std::string> requestAnswer_;
    std::vector<std::string> knownNames_;
    std::vector<SocksRequest> requests_;
    LoopbackListener listener_; // last: its threads use everything above
};

} // namespace testsupport
