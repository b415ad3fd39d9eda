#pragma once
// A forward HTTP proxy for tests, on 127.0.0.1 (or ::1) and a port the system picks. It
// forwards whole-address GET requests and opens CONNECT tunnels, to loopback targets only,
// and records every request it is asked, so tests can check what went through it.

#include "platform/socket.h"
#include "support/loopback_listener.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ip_address.h"

namespace testsupport {

struct ProxyRequest {
    std::string raw;         // the request header as received, blank line included
    std::string requestLine; // without its line end
    std::string method;
    std::string target;
};

class ForwardProxy {
public:
    explicit ForwardProxy(platform::AddressFamily family = platform::AddressFamily::ipv4);
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    [[nodiscard]] bool waitUntilReady(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return listener_.waitUntilReady(limit);
    }
    std::uint16_t port() const { return listener_.port(); }
    // "127.0.0.1:<port>" or "[::1]:<port>".
    std::string hostAndPort() const { return listener_.hostAndPort(); }
    // "http://" and hostAndPort().
    std::string url() const { return "http://" + hostAndPort(); }

    // Every CONNECT is answered with exactly this reply, and no tunnel is opened.
    void answerTunnelsWith(std::string reply);
    // Every whole-address request is answered with exactly this reply, and not forwarded.
    void answerRequestsWith(std::string reply);
    // Every request without "Proxy-Authorization: Basic" of this login is answered 407.
    void requireLogin(std::string user, std::string password);
    // A host name that only this proxy knows, standing for 127.0.0.1: what a client sends
    // for it can only have come through the proxy.
    void knowName(std::string name);

    std::vector<ProxyRequest> requests() const;

private:
    void serve(platform::TcpSocket client);
    std::optional<ProxyRequest> readRequest(platform::TcpSocket& client, std::string& rest);
    void forward(platform::TcpSocket& client, const ProxyRequest& request);
    void tunnel(platform::TcpSocket& client, const ProxyRequest& request, const std::string& rest);
    std::optional<platform::IpAddress> targetAddress(const std::string& host) const;
    platform::TcpSocket connectTarget(const std::string& host, std::uint16_t port);
    bool sendAll(platform::TcpSocket& socket, std::string_view bytes);
    bool authorized(const ProxyRequest& request) const;
    // Moves what one socket has to the other; false once the source has closed or failed.
    bool pump(platform::TcpSocket& from, platform::TcpSocket& to, bool& moved);

    mutable std::mutex lock_;
    std::optional<std::string> tunnelAnswer_;
    std::optional<std::string> requestAnswer_;
    std::optional<std::string> wantedAuthorization_;
    std::vector<std::string> knownNames_;
    std::vector<ProxyRequest> requests_;
    LoopbackListener listener_; // last: its threads use everything above
};

} // namespace testsupport
