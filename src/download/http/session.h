#pragma once
// What a task knows about its HTTP address, shared by its connections. The first
// connection writes it (requests, redirects) before any other connection starts; range
// requests only read it.

#include "download/http/address.h"
#include "download/http/cookie_jar.h"
#include "download/http/login.h"
#include "download/http/proxy_choice.h"
#include "download/http/reply.h"
#include "download/http/request_extras.h"
#include "platform/ip_address.h"
#include "platform/tls.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace http {

// How the first reply answered a first request that asked for a range.
enum class FirstRangeAnswer {
    notAsked,
    partial, // 206: the range, in firstRange
    whole,   // 200: the whole file from its first byte
    refused, // 416: the range lies beyond the server's file
};

struct HttpSession {
    Protocol protocol = Protocol::http;
    std::string address; // the current absolute address, never with a login part
    std::string hostText;
    std::string hostName;
    std::uint16_t port = 80;
    std::string requestPath;
    std::string referer;
    CookieJar cookies; // set by redirecting replies, sent with first requests
    // The user's header lines for every request, and the host their Authorization and
    // Cookie lines were written for; with cookies of the user's, the jar speaks for range
    // requests too.
    std::vector<HeaderField> userHeaders;
    HeaderOrigin userHeaderOrigin;
    bool cookiesOnEveryRequest = false;
    // The address's login: Basic authorization to its own scheme, host and port only.
    std::optional<AddressLogin> login;
    std::optional<ProxyAddress> proxy;
    // Through the proxy by a CONNECT tunnel instead of whole-address requests (https).
    bool tunnel = false;
    // A socks5:// proxy connects to the address the first request looked up here; range
    // requests go to the same one.
    std::optional<platform::IpAddress> socksTargetAddress;
    // When set, the proxy is chosen by these rules for the address and again for each
    // redirect; otherwise the task's own proxy serves every address.
    std::optional<ProxySettings> proxyRules;
    // Set when the rules name a proxy for the current address whose URL cannot be used:
    // the address then fails with this line rather than being fetched directly.
    std::string unusableProxy;
    std::optional<platform::Endpoint> connectedAddress; // whom the first request reached
    std::optional<std::string> dispositionName;         // the first file name a reply gave
    std::int64_t totalSize = 0; // from the first reply; -1 when it gave none
    // Made by the first https request; range requests share it and resume its sessions.
    std::shared_ptr<platform::TlsContext> tls;
    std::string entityTag;    // the first reply's ETag, empty when none
    std::string lastModified; // the first reply's Last-Modified, empty when none
    FirstRangeAnswer rangeAnswer = FirstRangeAnswer::notAsked;
    ContentRange firstRange; // of a partial first reply
};

// Whether the session's address is reached over TLS.
inline bool isSecure(const HttpSession& session) {
    return session.protocol == Protocol::https;
}

// Whether requests go to an HTTP proxy in whole-address form (neither a tunnel nor SOCKS).
inline bool forwardsToProxy(const HttpSession& session) {
    return session.proxy && !isSocks(*session.proxy) && !session.tunnel;
}

// What the cookie rules look at in the session's current address.
CookieOrigin cookieOriginOf(const HttpSession& session);

// The Authorization line for the session's current address: the login's when the address
// is the one the login was written for, else empty.
std::string authorizationFor(const HttpSession& session);

// The Proxy-Authorization line of a whole-address request, when the proxy has a login.
std::string proxyAuthorizationFor(const HttpSession& session);

// The session of a new task; a login in the address is kept apart from it. proxy: "name" or "name:port" (split at the last ':'; an IPv6
// address in brackets), none when unset or empty; referer: the address up to its last '/'
// when unset.
HttpSession makeSession(const AddressParts& parts, std::string_view address,
                        const std::optional<std::string>& proxy,
                        const std::optional<std::string>& referer);

// Gives every request of the session the user's header lines and cookies; the session's
// current address is the one the Authorization and Cookie lines belong to.
void useRequestExtras(HttpSession& session, const RequestExtras& extras);

// The user's header lines that go to the session's current address.
std::vector<HeaderField> userHeadersFor(const HttpSession& session);

// Lets the rules choose the session's proxy, now and after every redirect.
void useProxyRules(HttpSession& session, const ProxySettings& rules);

// Chooses the proxy for the session's current address when rules are set, and whether it
// is reached through a tunnel.
void chooseProxy(HttpSession& session);

} // namespace http
