#pragma once
// The way through the session's proxy, once the stream is connected to it: nothing more for
// whole-address requests, a CONNECT tunnel (https through an HTTP proxy), or a SOCKS5
// connection to the session's host. What is sent next reaches that host.

#include "download/failure.h"
#include "download/http/proxy_choice.h"

#include <string>
#include <string_view>

namespace platform {
class ByteStream;
}

namespace http {

// Declared, not included: exchange.cpp uses these, so exchange.h may not be included here.
enum class ExchangeResult;
struct ExchangeSettings;
class ExchangeObserver;
struct HttpSession;

// For a socks5:// proxy (names looked up here), looks the session's host up and keeps its
// first address for this and the range requests; nothing to do for other proxies, for an
// address given as such, or when it is known. A name that does not exist is permanent.
ExchangeResult lookUpSocksTarget(HttpSession& session, const ExchangeSettings& settings,
                                 ExchangeObserver& observer);

ExchangeResult openProxyPassage(platform::ByteStream& stream, const HttpSession& session,
                                const ExchangeSettings& settings, ExchangeObserver& observer);

// The SOCKS5 handshake, with the login when the proxy has one. A proxy that refuses the
// login, accepts none of the methods offered, breaks the protocol or refuses by its rules
// ends the task; a failure of the network or of the target is retryable.
ExchangeResult openSocksConnection(platform::ByteStream& stream, const ProxyAddress& proxy,
                                   const HttpSession& session, const ExchangeSettings& settings,
                                   ExchangeObserver& observer);

// The line a 407 from the session's HTTP proxy ends the task with.
Failure proxyLoginFailureFor(const HttpSession& session);

// openTunnel with the proxy's login, and the line a 407 ends the task with.
ExchangeResult openTunnelThrough(platform::ByteStream& stream, std::string_view target,
                                 const std::string& proxyAuthorization, const Failure& loginFailure,
                                 const ExchangeSettings& settings, ExchangeObserver& observer);

} // namespace http
