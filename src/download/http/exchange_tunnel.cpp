// The CONNECT tunnel through an HTTP proxy, and the choice of the way through a proxy.

#include "download/http/exchange_impl.h"
#include "download/http/exchange_proxy.h"

#include "download/http/proxy_login.h"
#include "download/http/request.h"

namespace http {

namespace {

std::string connectRequest(std::string_view target, const std::string& proxyAuthorization) {
    std::string request;
    request.append("CONNECT ").append(target).append(" HTTP/1.1\r\n");
    request.append("Host: ").append(target).append("\r\n");
    request.append("User-Agent: ").append(userAgent).append("\r\n");
    request.append(proxyAuthorization);
    request.append("Proxy-Connection: Keep-Alive\r\n\r\n");
    return request;
}

ExchangeResult judgeTunnelReply(const Reply& reply, const Failure& loginFailure,
                                ExchangeObserver& observer) {
    // No login to give, or one refused: no later try could pass, in the window either,
    // which retries what is only permanent.
    if (reply.status == 407)
        return failForGood(observer, loginFailure);
    return fail(observer, {FailureKind::tunnelRefused, reply.status},
                reply.status >= 500 && reply.status <= 599 ? ExchangeResult::retryable
                                                           : ExchangeResult::fatal);
}

} // namespace

ExchangeResult openTunnel(platform::ByteStream& stream, std::string_view target,
                          const ExchangeSettings& settings, ExchangeObserver& observer) {
    return openTunnelThrough(stream, target, {}, {FailureKind::proxyNeedsLogin, 407}, settings,
                             observer);
}

ExchangeResult openTunnelThrough(platform::ByteStream& stream, std::string_view target,
                                 const std::string& proxyAuthorization, const Failure& loginFailure,
                                 const ExchangeSettings& settings, ExchangeObserver& observer) {
    if (holdsLineBreak(target))
        return failFatally(observer, {FailureKind::redirectUnusable});
    observer.log(fillText(text::openingTunnel, {target}), LogLevel::progress);
    ExchangeResult result =
        sendRequest(stream, connectRequest(target, proxyAuthorization), settings, observer);
    if (result != ExchangeResult::success)
        return result;
    Reply reply;
    std::string early;
    result = readReplyHeader(stream, settings, observer, reply, early);
    if (result != ExchangeResult::success)
        return result;
    if (reply.status < 200 || reply.status > 299)
        return judgeTunnelReply(reply, loginFailure, observer);
    // The target has not been spoken to yet: bytes after the header came from the proxy
    // and would be taken for the server's.
    if (!early.empty())
        return failFatally(observer, {FailureKind::tunnelSentData});
    observer.log(fillText(text::tunnelOpened, {target}), LogLevel::progress);
    return ExchangeResult::success;
}

Failure proxyLoginFailureFor(const HttpSession& session) {
    const bool loginsAccepted = session.proxyRules && session.proxyRules->loginsAccepted;
    // The window gives no login: its 407 keeps the words it always had.
    if (!loginsAccepted)
        return {FailureKind::proxyNeedsLogin, 407};
    return {FailureKind::proxyRefused, 407, proxyLoginFailure(*session.proxy, true)};
}

ExchangeResult openProxyPassage(platform::ByteStream& stream, const HttpSession& session,
                                const ExchangeSettings& settings, ExchangeObserver& observer) {
    if (!session.proxy)
        return ExchangeResult::success;
    if (isSocks(*session.proxy))
        return openSocksConnection(stream, *session.proxy, session, settings, observer);
    if (!session.tunnel)
        return ExchangeResult::success;
    return openTunnelThrough(stream, hostAndPort(session.hostName, session.port),
                             proxyAuthorizationLine(*session.proxy), proxyLoginFailureFor(session),
                             settings, observer);
}

} // namespace http
