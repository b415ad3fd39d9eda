// The SOCKS5 handshake over a stream connected to the proxy, with waits bounded as a
// request's are: a silent proxy times out like a silent server.

#include "download/http/exchange_impl.h"
#include "download/http/exchange_proxy.h"
#include "download/http/proxy_texts.h"
#include "download/http/socks5_handshake.h"
#include "platform/clock.h"

namespace http {

namespace {

using platform::ByteStream;
using platform::Clock;
using platform::WaitResult;

// What the proxy said or did, told in its own words (it names the proxy, never a password).
Failure proxyFailure(std::string message) {
    // Every SOCKS failure made here has kind proxyRefused and code 0; the message alone tells what
    // happened.
    return {FailureKind::proxyRefused, 0, std::move(message)};
}

// Talks SOCKS5 in a fixed order: greeting and method choice, the login if the proxy picks it, then
// the connect request and its reply. The references it holds must outlive it.
class SocksTalk {
public:
    SocksTalk(ByteStream& stream, const ProxyAddress& proxy, const ExchangeSettings& settings,
              ExchangeObserver& observer)
        : stream_(stream), proxy_(proxy), settings_(settings), observer_(observer) {}

    ExchangeResult run(const socks5::Target& target, std::string_view targetText) {
        observer_.log(fillText(text::socksHandshaking, {targetText}), LogLevel::progress);
        ExchangeResult result = chooseMethod();
        if (result != ExchangeResult::success)
            return result;
        // No request can be built for this target; that cannot change on a retry, so the task
        // ends.
        std::optional<std::string> request = socks5::connectRequest(target);
        if (!request)
            return failForGood(observer_,
                               proxyFailure(fillText(text::socksNameTooLong, {targetText})));
        if ((result = send(*request)) != ExchangeResult::success)
            return result;
        socks5::ConnectReply reply;
        std::string bytes;
        // decodeConnectReply is given the bytes read so far. While they are incomplete,
        // reply.needed is the total count to read to, and receive stops exactly there.
        while ((reply = socks5::decodeConnectReply(bytes)).fault ==
               socks5::ReplyFault::incomplete) {
            if ((result = receive(bytes, reply.needed)) != ExchangeResult::success)
                return result;
        }
        // Any other decoding fault is reported as an overlong reply.
        if (reply.fault != socks5::ReplyFault::none)
            return brokenReply(
                reply.fault == socks5::ReplyFault::wrongVersion  ? text::socksWrongVersion
                : reply.fault == socks5::ReplyFault::addressType ? text::socksBadAddressType
                                                                 : text::socksOverlongReply);
        // A code other than 0 is a refusal by the proxy; refused decides whether a retry may help.
        if (reply.code != 0)
            return refused(reply.code);
        observer_.log(fillText(text::socksConnected, {targetText}), LogLevel::progress);
        return ExchangeResult::success;
    }

private:
    ExchangeResult chooseMethod() {
        // The login method is offered only when the proxy address carries a login, and the reply
        // is decoded knowing whether it was offered.
        const bool offerLogin = proxy_.login.has_value();
        ExchangeResult result = send(socks5::greeting(offerLogin));
        std::string reply;
        if (result == ExchangeResult::success)
            result = receive(reply, socks5::methodReplySize);
        if (result != ExchangeResult::success)
            return result;
        const std::string named = proxyText(proxy_);
        switch (socks5::decodeMethodReply(reply, offerLogin)) {
        case socks5::MethodChoice::none:
            return ExchangeResult::success;
        case socks5::MethodChoice::login:
            return logIn();
        // Without a login offered, a refusal of every method means the proxy wants one, so the
        // line says that; with a login offered, the proxy accepts none of the methods.
        case socks5::MethodChoice::noneAcceptable:
            return failForGood(
                observer_,
                proxyFailure(offerLogin ? fillText(text::socksNoMethod, {named})
                                        : fillText(text::socksLoginNeeded, {named, named})));
        case socks5::MethodChoice::wrongVersion:
            return brokenReply(text::socksWrongVersion);
        // A method that was not offered falls through to the broken-reply line after the switch,
        // as would any value the switch does not name.
        case socks5::MethodChoice::unoffered:
            break;
        }
        return brokenReply(text::socksUnofferedMethod);
    }

    ExchangeResult logIn() {
        // A user or password that cannot be encoded is treated like a refused login, and nothing
        // is sent.
        std::optional<std::string> request =
            socks5::loginRequest(proxy_.login->user, proxy_.login->password);
        if (!request)
            return failForGood(
                observer_, proxyFailure(fillText(text::socksLoginRefused, {proxyText(proxy_)})));
        ExchangeResult result = send(*request);
        std::string reply;
        if (result == ExchangeResult::success)
            result = receive(reply, socks5::loginReplySize);
        if (result != ExchangeResult::success)
            return result;
        switch (socks5::decodeLoginReply(reply)) {
        case socks5::LoginAnswer::accepted:
            return ExchangeResult::success;
        case socks5::LoginAnswer::refused:
            break;
        case socks5::LoginAnswer::wrongVersion:
            return brokenReply(text::socksWrongVersion);
        }
        return failForGood(observer_,
                           proxyFailure(fillText(text::socksLoginRefused, {proxyText(proxy_)})));
    }

    // The logged line gives the reason for the code and the number itself. Only codes that
    // replyWorthRetrying accepts leave the task open for another try.
    ExchangeResult refused(int code) {
        std::string line =
            fillText(text::socksRefused, {socks5::replyReason(code), std::to_string(code)});
        if (socks5::replyWorthRetrying(code))
            return fail(observer_, proxyFailure(std::move(line)), ExchangeResult::retryable);
        return failForGood(observer_, proxyFailure(std::move(line)));
    }

    // A proxy that does not speak SOCKS5 (or speaks it wrongly) will not in five seconds.
    ExchangeResult brokenReply(std::string_view fault) {
        return failForGood(observer_,
                           proxyFailure(fillText(text::socksBadReply, {proxyText(proxy_), fault})));
    }

    // The bytes are not logged: they hold the password.
    ExchangeResult send(std::string_view bytes) {
        // With sendTimeout 0 the deadline is computed but never checked.
        const auto deadline = Clock::now() + settings_.sendTimeout;
        while (!bytes.empty()) {
            if (observer_.stopRequested())
                return ExchangeResult::stopped;
            if (settings_.sendTimeout.count() != 0 && Clock::now() >= deadline)
                return fail(observer_, {FailureKind::sendTimedOut}, ExchangeResult::retryable);
            WaitResult wait = stream_.waitWritable(settings_.waitStep);
            if (wait == WaitResult::failed)
                return fail(observer_, {FailureKind::sendFailed}, ExchangeResult::retryable);
            if (wait == WaitResult::timedOut)
                continue;
            platform::IoResult result = stream_.send(bytes.data(), bytes.size());
            // A send that would block is not a failure; the loop waits again.
            if (result.failed() && !result.wouldBlock())
                return fail(observer_, {FailureKind::sendFailed, result.error},
                            ExchangeResult::retryable);
            if (result.bytes > 0)
                bytes.remove_prefix(static_cast<std::size_t>(result.bytes));
        }
        return ExchangeResult::success;
    }

    // Reads until bytes holds size bytes, never beyond: what follows is the target's.
    ExchangeResult receive(std::string& bytes, std::size_t size) {
        // Each read takes at most what is still missing, so bytes sent by the target after the
        // reply stay in the stream.
        char piece[256];
        // The timeout counts from the last bytes received, not from the start: a proxy that keeps
        // sending slowly is never timed out.
        auto lastData = Clock::now();
        while (bytes.size() < size) {
            if (observer_.stopRequested())
                return ExchangeResult::stopped;
            platform::IoResult result =
                stream_.receive(piece, std::min(sizeof piece, size - bytes.size()));
            if (result.bytes > 0) {
                lastData = Clock::now();
                bytes.append(piece, static_cast<std::size_t>(result.bytes));
            } else if (!result.failed()) {
                return failRead(proxyFailure(std::string(text::socksClosed)));
            } else if (!result.wouldBlock()) {
                return failRead({FailureKind::socketError, result.error});
            } else if (stream_.waitReadable(settings_.waitStep) == WaitResult::failed) {
                return failRead({FailureKind::waitFailed});
            } else if (Clock::now() - lastData > settings_.receiveTimeout) {
                return failRead({FailureKind::receiveTimedOut});
            }
        }
        return ExchangeResult::success;
    }

    // Every read failure, including a closed connection, is retryable.
    ExchangeResult failRead(Failure failure) {
        return fail(observer_, std::move(failure), ExchangeResult::retryable);
    }

    ByteStream& stream_;
    const ProxyAddress& proxy_;
    const ExchangeSettings& settings_;
    ExchangeObserver& observer_;
};

// The address looked up here (socks5://, or an address written as such), else the name.
socks5::Target socksTarget(const ProxyAddress& proxy, const HttpSession& session) {
    // A host given as an IP address goes to the proxy as that address, whatever the proxy kind.
    if (std::optional<platform::IpAddress> literal = platform::parseIpAddress(session.hostName))
        return {*literal, session.port};
    if (proxy.kind == ProxyKind::socks5 && session.socksTargetAddress)
        return {*session.socksTargetAddress, session.port};
    // Otherwise the proxy is sent the name and looks it up itself.
    return {session.hostName, session.port};
}

} // namespace

ExchangeResult lookUpSocksTarget(HttpSession& session, const ExchangeSettings& settings,
                                 ExchangeObserver& observer) {
    // There is nothing to look up without a socks5 proxy, once an address is known, or when the
    // host is an IP address.
    if (!session.proxy || session.proxy->kind != ProxyKind::socks5 || session.socksTargetAddress ||
        platform::parseIpAddress(session.hostName))
        return ExchangeResult::success;
    observer.log(fillText(text::lookingUpHost, {session.hostName}), LogLevel::progress);
    platform::LookupResult lookup = settings.lookupHost ? settings.lookupHost(session.hostName)
                                                        : platform::lookupHost(session.hostName);
    // Without a failure, an empty address list is also retryable; only a name the resolver calls
    // unknown is permanent.
    if (lookup.failure != platform::LookupFailure::none || lookup.addresses.empty())
        return fail(observer, {FailureKind::hostLookupFailed, 0, session.hostName},
                    lookup.failure == platform::LookupFailure::nameUnknown
                        ? ExchangeResult::permanent
                        : ExchangeResult::retryable);
    // Only the first address is kept. It is stored in the session, so the range requests reuse it
    // without another lookup.
    session.socksTargetAddress = lookup.addresses.front();
    return ExchangeResult::success;
}

ExchangeResult openSocksConnection(ByteStream& stream, const ProxyAddress& proxy,
                                   const HttpSession& session, const ExchangeSettings& settings,
                                   ExchangeObserver& observer) {
    // The log names the host name and port, even when the proxy is given the looked-up address.
    return SocksTalk(stream, proxy, settings, observer)
        .run(socksTarget(proxy, session), hostAndPort(session.hostName, session.port));
}

} // namespace http
