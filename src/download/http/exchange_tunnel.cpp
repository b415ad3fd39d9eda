// The CONNECT tunnel through an HTTP proxy.

#include "download/http/exchange_impl.h"

#include "download/http/request.h"

namespace http {

namespace {

std::string connectRequest(std::string_view target) {
    std::string request;
    request.append("CONNECT ").append(target).append(" HTTP/1.1\r\n");
    request.append("Host: ").append(target).append("\r\n");
    request.append("User-Agent: ").append(userAgent).append("\r\n");
    request.append("Proxy-Connection: Keep-Alive\r\n\r\n");
    return request;
}

ExchangeResult judgeTunnelReply(const Reply& reply, ExchangeObserver& observer) {
    // No login to give: no later try could pass, in the window either, which retries
    // what is only permanent.
    if (reply.status == 407)
        return failForGood(observer, {FailureKind::proxyNeedsLogin, reply.status});
    return fail(observer, {FailureKind::tunnelRefused, reply.status},
                reply.status >= 500 && reply.status <= 599 ? ExchangeResult::retryable
                                                           : ExchangeResult::fatal);
}

} // namespace

ExchangeResult openTunnel(platform::ByteStream& stream, std::string_view target,
                          const ExchangeSettings& settings, ExchangeObserver& observer) {
    if (holdsLineBreak(target))
        return failFatally(observer, {FailureKind::redirectUnusable});
    observer.log(fillText(text::openingTunnel, {target}), LogLevel::progress);
    ExchangeResult result = sendRequest(stream, connectRequest(target), settings, observer);
    if (result != ExchangeResult::success)
        return result;
    Reply reply;
    std::string early;
    result = readReplyHeader(stream, settings, observer, reply, early);
    if (result != ExchangeResult::success)
        return result;
    if (reply.status < 200 || reply.status > 299)
        return judgeTunnelReply(reply, observer);
    // The target has not been spoken to yet: bytes after the header came from the proxy
    // and would be taken for the server's.
    if (!early.empty())
        return failFatally(observer, {FailureKind::tunnelSentData});
    observer.log(fillText(text::tunnelOpened, {target}), LogLevel::progress);
    return ExchangeResult::success;
}

} // namespace http
