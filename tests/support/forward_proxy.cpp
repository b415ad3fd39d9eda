/*
 * A test HTTP proxy that only ever connects to loopback. The listener hands each client to serve,
 * which reads and records the request header and checks the optional Basic login. It then either
 * tunnels a CONNECT or forwards a GET of an http address. Permitted targets are loopback literals,
 * localhost and names added with knowName, all mapped to loopback. Canned replies set with
 * answerTunnelsWith or answerRequestsWith replace the real work. lock_ guards these settings and
 * the request log, since the test changes and reads them while clients are being served.
 */
#include "support/forward_proxy.h"

#include "download/http/address.h"
#include "download/http/login.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdlib>

namespace testsupport {

namespace {

using namespace std::chrono_literals;
using platform::Clock;
using platform::TcpSocket;
using platform::WaitResult;

// This is the idle wait between tunnel passes when neither direction moved a byte.
constexpr auto step = 2ms;
// requestLimit is how long a client has to send a whole request header; headerLimit caps the
// header's size.
constexpr auto requestLimit = 5s;
constexpr std::size_t headerLimit = 64 * 1024;
constexpr const char* refused = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
constexpr const char* loginWanted = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                    "Proxy-Authenticate: Basic realm=\"test\"\r\n"
                                    "Content-Length: 0\r\n\r\n";
constexpr const char* unreachable = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";

// Only loopback targets: a test proxy must never reach out of the machine.
std::optional<platform::IpAddress> loopbackTarget(const std::string& host) {
    if (host == "localhost" || host == "localhost.") // the same name, fully qualified
        return platform::IpAddress::ipv4Loopback();
    std::optional<platform::IpAddress> address = platform::parseIpAddress(host);
    // Any other host must parse as an address literal equal to a loopback address; a name or
    // unparsable text gives no target.
    if (address == platform::IpAddress::ipv4Loopback() ||
        address == platform::IpAddress::ipv6Loopback())
        return address;
    return std::nullopt;
}

// "host:port" of a CONNECT request, the host without brackets.
bool splitAuthority(const std::string& authority, std::string& host, std::uint16_t& port) {
    // The last colon splits the text, so "[::1]:8443" gives host ::1 and port 8443.
    std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = authority.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // atoi gives 0 for a missing or non-numeric port, so such a port is refused, as is anything
    // above 65535.
    int number = std::atoi(authority.c_str() + colon + 1);
    if (number <= 0 || number > 65535)
        return false;
    port = static_cast<std::uint16_t>(number);
    return true;
}

// The header lines of the client's request that go on to the server: all but the request
// line and the connection fields, which are the proxy's own business.
std::string forwardedLines(const std::string& raw) {
    std::string lines;
    // This skips the request line. The loop stops at the empty line that ends the header, and each
    // kept line keeps its own CRLF.
    std::size_t start = raw.find("\r\n") + 2;
    while (start < raw.size()) {
        std::size_t end = raw.find("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        std::string line = raw.substr(start, end - start + 2);
        // The prefix match is case-sensitive, so only these exact spellings are dropped.
        if (!line.starts_with("Proxy-Connection:") && !line.starts_with("Connection:") &&
            !line.starts_with("Proxy-Authorization:"))
            lines += line;
        start = end + 2;
    }
    return lines;
}

} // namespace

ForwardProxy::ForwardProxy(platform::AddressFamily family) : listener_(family) {
    listener_.start([this](TcpSocket client) { serve(std::move(client)); });
}

ForwardProxy::~ForwardProxy() {
    listener_.stop();
}

void ForwardProxy::answerTunnelsWith(std::string reply) {
    std::lock_guard guard(lock_);
    tunnelAnswer_ = std::move(reply);
}

void ForwardProxy::answerRequestsWith(std::string reply) {
    std::lock_guard guard(lock_);
    requestAnswer_ = std::move(reply);
}

void ForwardProxy::requireLogin(std::string user, std::string password) {
    std::lock_guard guard(lock_);
    // The CRLF on both ends makes authorized() match only a whole header line with exactly this
    // value. Without requireLogin, every request passes.
    wantedAuthorization_ =
        "\r\nProxy-Authorization: Basic " + http::base64(user + ":" + password) + "\r\n";
}

bool ForwardProxy::authorized(const ProxyRequest& request) const {
    std::lock_guard guard(lock_);
    return !wantedAuthorization_ || request.raw.find(*wantedAuthorization_) != std::string::npos;
}

void ForwardProxy::knowName(std::string name) {
    std::lock_guard guard(lock_);
    knownNames_.push_back(std::move(name));
}

std::optional<platform::IpAddress> ForwardProxy::targetAddress(const std::string& host) const {
    {
        std::lock_guard guard(lock_);
        // Known names take priority. The lock is released before loopbackTarget, which uses no
        // shared state.
        if (std::find(knownNames_.begin(), knownNames_.end(), host) != knownNames_.end())
            return platform::IpAddress::ipv4Loopback();
    }
    return loopbackTarget(host);
}

std::vector<ProxyRequest> ForwardProxy::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void ForwardProxy::serve(TcpSocket client) {
    std::string rest;
    // rest holds any bytes the client sent after the header; a tunnel passes them on to the
    // server.
    std::optional<ProxyRequest> request = readRequest(client, rest);
    if (!request)
        return;
    // The login is checked first, so a missing or wrong login gets 407 whatever the method.
    if (!authorized(*request))
        sendAll(client, loginWanted);
    else if (request->method == "CONNECT")
        tunnel(client, *request, rest);
    else
        forward(client, *request);
}

std::optional<ProxyRequest> ForwardProxy::readRequest(TcpSocket& client, std::string& rest) {
    std::string received;
    char piece[16384];
    auto deadline = Clock::now() + requestLimit;
    std::size_t end = std::string::npos;
    // Gives up if the proxy stops, the deadline passes, or more than 64 KiB arrive without the
    // blank line. A closed connection or an error also ends it, and an empty read waits up to 10
    // ms.
    while ((end = received.find("\r\n\r\n")) == std::string::npos) {
        if (listener_.stopping() || Clock::now() > deadline || received.size() > headerLimit)
            return std::nullopt;
        platform::IoResult result = client.receive(piece, sizeof piece);
        if (result.bytes > 0)
            received.append(piece, static_cast<std::size_t>(result.bytes));
        else if (!result.wouldBlock())
            return std::nullopt;
        else
            client.waitReadable(10ms);
    }
    ProxyRequest request;
    // raw keeps the header with its closing blank line; anything after that goes into rest.
    request.raw = received.substr(0, end + 4);
    rest = received.substr(end + 4);
    request.requestLine = request.raw.substr(0, request.raw.find("\r\n"));
    std::size_t space = request.requestLine.find(' ');
    request.method = request.requestLine.substr(0, space);
    // The method is the text before the first space, and the target runs to the next space. A line
    // with no space gives the whole line as the method and an empty target.
    std::size_t targetStart = space == std::string::npos ? space : space + 1;
    if (targetStart != std::string::npos)
        request.target = request.requestLine.substr(
            targetStart, request.requestLine.find(' ', targetStart) - targetStart);
    // Every complete header is recorded, including ones later refused or sent 407.
    std::lock_guard guard(lock_);
    requests_.push_back(request);
    return request;
}

TcpSocket ForwardProxy::connectTarget(const std::string& host, std::uint16_t port) {
    std::optional<platform::IpAddress> address = targetAddress(host);
    if (!address)
        return {};
    TcpSocket socket = TcpSocket::open(address->family);
    platform::ConnectStart start = socket.startConnect({*address, port});
    // Allows up to 1000 waits of 5 ms, about five seconds. An unknown host, a failed or unfinished
    // connect, or a stopping proxy gives a default socket, which callers test with valid().
    for (int i = 0;
         i < 1000 && start == platform::ConnectStart::inProgress && !listener_.stopping(); ++i) {
        WaitResult wait = socket.waitConnected(5ms);
        if (wait == WaitResult::ready)
            start = platform::ConnectStart::connected;
        else if (wait == WaitResult::failed)
            start = platform::ConnectStart::failed;
    }
    return start == platform::ConnectStart::connected ? std::move(socket) : TcpSocket();
}

void ForwardProxy::forward(TcpSocket& client, const ProxyRequest& request) {
    std::optional<std::string> answer;
    {
        std::lock_guard guard(lock_);
        answer = requestAnswer_;
    }
    if (answer) {
        sendAll(client, *answer);
        return;
    }
    std::optional<http::AddressParts> parts = http::splitAddress(request.target);
    // Only a GET of an http address whose host is a permitted target is forwarded; anything else
    // gets 403.
    if (request.method != "GET" || !parts || parts->protocol != http::Protocol::http ||
        !targetAddress(parts->hostName)) {
        sendAll(client, refused);
        return;
    }
    TcpSocket server = connectTarget(parts->hostName, parts->port);
    if (!server.valid()) {
        sendAll(client, unreachable);
        return;
    }
    // The absolute address becomes just its path on the request line, and the client's other
    // header lines follow. Connection: close asks the server to close after its reply, which ends
    // the loop below.
    std::string upstream = "GET " + parts->requestPath + " HTTP/1.1\r\n" +
                           forwardedLines(request.raw) + "Connection: close\r\n\r\n";
    if (!sendAll(server, upstream))
        return;
    bool moved = false;
    // Copies the server's bytes to the client until the server closes or a send fails, waiting 10
    // ms whenever nothing came.
    while (!listener_.stopping() && pump(server, client, moved)) {
        if (!moved)
            server.waitReadable(10ms);
    }
}

void ForwardProxy::tunnel(TcpSocket& client, const ProxyRequest& request, const std::string& rest) {
    std::optional<std::string> answer;
    {
        std::lock_guard guard(lock_);
        answer = tunnelAnswer_;
    }
    if (answer) {
        sendAll(client, *answer);
        return;
    }
    std::string host;
    std::uint16_t port = 0;
    if (!splitAuthority(request.target, host, port) || !targetAddress(host)) {
        sendAll(client, refused);
        return;
    }
    TcpSocket server = connectTarget(host, port);
    if (!server.valid()) {
        sendAll(client, unreachable);
        return;
    }
    // The 200 reply goes out before any relayed byte, and any bytes the client sent early follow
    // to the server.
    if (!sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") || !sendAll(server, rest))
        return;
    for (;;) {
        bool towardsServer = false, towardsClient = false;
        // Each pass moves whatever is waiting in both directions. Either side closing or failing
        // ends the tunnel, and only the server socket is waited on when the pass was idle.
        if (listener_.stopping() || !pump(client, server, towardsServer) ||
            !pump(server, client, towardsClient))
            return;
        if (!towardsServer && !towardsClient)
            server.waitReadable(step);
    }
}

bool ForwardProxy::pump(TcpSocket& from, TcpSocket& to, bool& moved) {
    char piece[65536];
    platform::IoResult result = from.receive(piece, sizeof piece);
    // A read of 0 bytes (the peer closed) or an error returns false. Only would-block returns true
    // with nothing moved.
    moved = result.bytes > 0;
    if (result.bytes > 0)
        return sendAll(to, std::string_view(piece, static_cast<std::size_t>(result.bytes)));
    return result.wouldBlock();
}

bool ForwardProxy::sendAll(TcpSocket& socket, std::string_view bytes) {
    return listener_.sendAll(socket, bytes);
}

} // namespace testsupport
