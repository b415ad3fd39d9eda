#include "download/http/exchange.h"
#include "download/http/exchange_impl.h"
#include "download/http/exchange_proxy.h"

#include "download/http/file_name.h"
#include "download/http/held_failures.h"
#include "download/http/login.h"
#include "download/http/redirect.h"
#include "download/http/reply.h"
#include "download/http/request.h"
#include "download/http/secure_connection.h"
#include "download/http/validators.h"
#include "platform/clock.h"
#include "text/ascii_blanks.h"
#include "text/ascii_case.h"

#include <algorithm>

namespace http {

namespace {

using platform::ByteStream;
using platform::Clock;
using platform::TcpSocket;
using platform::WaitResult;

Peer firstRequestPeer(const HttpSession& session) {
    if (session.proxy)
        return {session.proxy->name, session.proxy->port, true};
    return {session.hostName, session.port, false};
}


// Whole-address requests go to a proxy that forwards them; through a tunnel the request
// is the one the server itself would get. The address's login goes along as Basic
// authorization where it belongs.
RequestParts requestParts(const HttpSession& session, std::string_view extraLine, bool lasting) {
    bool forwarded = forwardsToProxy(session);
    return {forwarded ? session.address : session.requestPath,
            session.hostText,
            session.referer,
            extraLine,
            forwarded,
            lasting};
}

std::string composeRequestFor(const HttpSession& session, std::string_view extraLines,
                              bool lasting) {
    const std::string lines =
        proxyAuthorizationFor(session) + authorizationFor(session) + std::string(extraLines);
    return withHeaderFields(composeRequest(requestParts(session, lines, lasting)),
                            userHeadersFor(session));
}

// Makes the session's TLS settings unless it has them; a CA file that cannot be used is
// fatal.
bool prepareTls(HttpSession& session, const ExchangeSettings& settings,
                ExchangeObserver& observer) {
    if (session.tls)
        return true;
    std::string problem;
    session.tls = settings.tls.shared ? settings.tls.shared->get(problem)
                                      : platform::TlsContext::create(settings.tls, problem);
    if (session.tls)
        return true;
    const std::string& file = settings.tls.caCertificateFile;
    observer.failed({FailureKind::tlsSetupFailed, 0,
                     file.empty() ? fillText(text::tlsSetupFailed, {problem})
                                  : fillText(text::caFileUnusable, {file, problem})});
    return false;
}

ExchangeResult resultOf(const HandshakeOutcome& outcome) {
    switch (outcome.end) {
    case HandshakeEnd::secured:
        return ExchangeResult::success;
    case HandshakeEnd::rejected:
        return ExchangeResult::fatal;
    case HandshakeEnd::refused:
        return ExchangeResult::permanent;
    case HandshakeEnd::stopped:
        return ExchangeResult::stopped;
    case HandshakeEnd::failed:
        break;
    }
    return ExchangeResult::retryable;
}

FailureKind failureKindOf(HandshakeEnd end) {
    switch (end) {
    case HandshakeEnd::rejected:
        return FailureKind::certificateRejected;
    case HandshakeEnd::refused:
        return FailureKind::tlsRefused;
    case HandshakeEnd::secured:
    case HandshakeEnd::stopped:
    case HandshakeEnd::failed:
        break;
    }
    return FailureKind::tlsHandshake;
}

// For https, the open stream (straight to the server, or through a proxy's tunnel) becomes
// a TLS stream to the session's host.
ExchangeResult secureStream(const HttpSession& session, const ExchangeSettings& settings,
                            ExchangeObserver& observer, ByteStream& stream) {
    if (!isSecure(session))
        return ExchangeResult::success;
    if (!session.tls)
        return ExchangeResult::fatal;
    observer.log(fillText(text::securing, {session.hostName}), LogLevel::progress);
    HandshakeOutcome outcome = shakeHands(*session.tls, session.hostName, stream,
                                          {settings.connectTimeout, settings.waitStep},
                                          [&observer] { return observer.stopRequested(); });
    // A certificate that does not pass today will not pass in five seconds either: the
    // task ends at once, in the window as in the tool, and says why.
    Failure failure{failureKindOf(outcome.end), 0, outcome.message};
    if (outcome.end == HandshakeEnd::rejected)
        failForGood(observer, std::move(failure));
    else if (!outcome.message.empty())
        observer.failed(std::move(failure));
    if (outcome.end == HandshakeEnd::secured)
        observer.log(std::string(outcome.resumed ? text::securedResumed : text::secured),
                     LogLevel::progress);
    return resultOf(outcome);
}

// The connection of a first request up to the point where the request can be sent: through
// a tunnel when the session asks for one, and with TLS for https.
ExchangeResult openFirstConnection(HttpSession& session, const ExchangeSettings& settings,
                                   ExchangeObserver& observer, ByteStream& stream) {
    if (!session.unusableProxy.empty())
        return failFatally(observer, {FailureKind::proxyUnusable, 0, session.unusableProxy});
    if (isSecure(session) && !prepareTls(session, settings, observer))
        return ExchangeResult::fatal;
    ExchangeResult result = lookUpSocksTarget(session, settings, observer);
    if (result != ExchangeResult::success)
        return result;
    TcpSocket socket;
    platform::Endpoint reached;
    result = openConnection(firstRequestPeer(session), settings, observer, socket, reached);
    if (result != ExchangeResult::success)
        return result;
    session.connectedAddress = reached;
    stream = ByteStream(std::move(socket));
    result = openProxyPassage(stream, session, settings, observer);
    if (result != ExchangeResult::success)
        return result;
    return secureStream(session, settings, observer, stream);
}

} // namespace

// A request only partly sent has no reply to wait for: a send that fails or times out is a
// failure worth retrying at once.
ExchangeResult sendRequest(ByteStream& stream, const std::string& request,
                           const ExchangeSettings& settings, ExchangeObserver& observer) {
    observer.log(withAuthorizationMasked(request), LogLevel::sent);
    auto deadline = Clock::now() + settings.sendTimeout;
    std::size_t sent = 0;
    while (sent < request.size()) {
        if (observer.stopRequested())
            return ExchangeResult::stopped;
        if (settings.sendTimeout.count() != 0 && Clock::now() >= deadline)
            return fail(observer, {FailureKind::sendTimedOut}, ExchangeResult::retryable);
        WaitResult wait = stream.waitWritable(settings.waitStep);
        if (wait == WaitResult::failed)
            return fail(observer, {FailureKind::sendFailed}, ExchangeResult::retryable);
        if (wait == WaitResult::timedOut)
            continue;
        platform::IoResult result = stream.send(request.data() + sent, request.size() - sent);
        if (result.failed() && !result.wouldBlock())
            return fail(observer, {FailureKind::sendFailed, result.error},
                        ExchangeResult::retryable);
        if (result.bytes > 0)
            sent += static_cast<std::size_t>(result.bytes);
    }
    return ExchangeResult::success;
}

namespace {

ExchangeResult failRead(ExchangeObserver& observer, Failure failure) {
    return fail(observer, std::move(failure), ExchangeResult::retryable);
}

} // namespace

// In reads of at most replyReadSize bytes.
ExchangeResult readReplyHeader(ByteStream& stream, const ExchangeSettings& settings,
                               ExchangeObserver& observer, Reply& reply, std::string& body) {
    ReplyHeaderReader reader;
    char piece[replyReadSize];
    auto lastData = Clock::now();
    while (reader.state() == ReplyHeaderReader::State::incomplete) {
        if (observer.stopRequested())
            return ExchangeResult::stopped;
        platform::IoResult result = stream.receive(piece, sizeof piece);
        if (result.bytes > 0) {
            lastData = Clock::now();
            reader.feed(std::string_view(piece, static_cast<std::size_t>(result.bytes)));
        } else if (!result.failed()) {
            return failRead(observer, {FailureKind::serverClosed});
        } else if (!result.wouldBlock()) {
            return failRead(observer, {FailureKind::socketError, result.error});
        } else if (stream.waitReadable(settings.waitStep) == WaitResult::failed) {
            return failRead(observer, {FailureKind::waitFailed});
        } else if (Clock::now() - lastData > settings.receiveTimeout) {
            return failRead(observer, {FailureKind::receiveTimedOut});
        }
    }
    if (reader.state() == ReplyHeaderReader::State::tooLong) {
        return failFatally(observer, {FailureKind::headerTooLong});
    }
    observer.log(std::string(reader.header()), LogLevel::received);
    reply = parseReply(reader.header());
    body = std::string(reader.body());
    return ExchangeResult::success;
}

ExchangeResult fail(ExchangeObserver& observer, Failure failure, ExchangeResult result) {
    observer.failed(std::move(failure));
    return result;
}

ExchangeResult failFatally(ExchangeObserver& observer, Failure failure) {
    return fail(observer, std::move(failure), ExchangeResult::fatal);
}

ExchangeResult failForGood(ExchangeObserver& observer, Failure failure) {
    std::string reason = failureText(failure);
    observer.failed(std::move(failure));
    observer.failedForGood(std::move(reason));
    return ExchangeResult::fatal;
}

namespace {

// A proxy that asks for a login ends the task at once: the engine has none to give, so no
// later try could pass.
ExchangeResult judgeErrorStatus(const Reply& reply, const HttpSession& session,
                                ExchangeObserver& observer) {
    if (reply.status == 407 && forwardsToProxy(session))
        return failForGood(observer, proxyLoginFailureFor(session));
    if (reply.status == 400 || reply.status == 403 || reply.status == 404)
        return failFatally(observer,
                           {FailureKind::refusedStatus, reply.status, reply.reasonPhrase});
    return failFatally(observer, {FailureKind::unsupportedStatus, reply.status});
}

// A body sent in chunks (or in any coding but identity) is not the file's bytes; taking it
// as they are would write the framing into the video.
bool isCodedBody(const Reply& reply) {
    const std::string_view coding = withoutTrailingBlanks(reply.transferEncoding);
    return !coding.empty() && !asciiEqualIgnoringCase(coding, "identity");
}

ExchangeResult refuseCodedBody(const Reply& reply, ExchangeObserver& observer) {
    return failFatally(observer, {FailureKind::unsupportedCoding, 0, reply.transferEncoding});
}

bool namesFile(int status) {
    return status == 200 || status == 206 || isRedirectStatus(status);
}

// Where in the file the reply's body ends, when the connection may carry another request
// after it: the server keeps it open and says how long the body is.
std::optional<std::int64_t> lastingEnd(const Reply& reply, const ExchangeSettings& settings) {
    if (!settings.lasting || reply.closesConnection || isCodedBody(reply))
        return std::nullopt;
    if (reply.status == 200 && reply.contentLength >= 0)
        return reply.contentLength;
    std::optional<ContentRange> range = parseContentRange(reply.contentRange);
    if (reply.status != 206 || !range ||
        (reply.contentLength >= 0 && reply.contentLength != range->last - range->first + 1))
        return std::nullopt;
    return range->last + 1;
}

// Where a partial reply's body ends in the file, over lasting connections.
std::optional<std::int64_t> partialEnd(const Reply& reply, const ExchangeSettings& settings) {
    std::optional<ContentRange> range = parseContentRange(reply.contentRange);
    if (!settings.lasting || reply.status != 206 || !range)
        return std::nullopt;
    return range->last + 1;
}

// A lasting connection kept idle for this session's server (reached, when given).
std::optional<IdleConnections::Idle> idleFor(const HttpSession& session,
                                             const ExchangeSettings& settings,
                                             const std::optional<platform::Endpoint>& reached) {
    if (!settings.lasting || !settings.idle || !session.unusableProxy.empty())
        return std::nullopt;
    const std::string origin = idleOriginOf(session);
    if (origin.empty())
        return std::nullopt;
    return settings.idle->take(origin, reached);
}

// Sends the request over the open stream and reads the reply's header.
ExchangeResult requestAndReply(const HttpSession& session, std::string_view extraLines,
                               const ExchangeSettings& settings, ExchangeObserver& observer,
                               OpenReply& open, Reply& reply) {
    ExchangeResult result = sendRequest(
        open.stream, composeRequestFor(session, extraLines, settings.lasting), settings, observer);
    if (result == ExchangeResult::success)
        result = readReplyHeader(open.stream, settings, observer, reply, open.body);
    const bool replied = result == ExchangeResult::success;
    open.lastsUntil = replied ? lastingEnd(reply, settings) : std::nullopt;
    open.partEnd = replied ? partialEnd(reply, settings) : std::nullopt;
    return result;
}

// The same over a stream that waited idle. A failure worth retrying means that its server
// closed it meanwhile: the stream is closed, nothing is said, and the caller goes on with a
// new connection, for which this returns retryable. So does a stream with something to read
// before the request went out: its server's close, or a reply nobody asked for (some servers
// send a 408 to an idle connection), which would be taken for the answer.
ExchangeResult requestOverIdle(const HttpSession& session, std::string_view extraLines,
                               const ExchangeSettings& settings, ExchangeObserver& observer,
                               OpenReply& open, Reply& reply) {
    if (open.stream.waitReadable(std::chrono::milliseconds(0)) != platform::WaitResult::timedOut) {
        open.stream.close();
        return ExchangeResult::retryable;
    }
    HeldFailures held(observer);
    ExchangeResult result = requestAndReply(session, extraLines, settings, held, open, reply);
    if (result == ExchangeResult::retryable)
        open.stream.close();
    else
        held.passOn();
    return result;
}

// One request and reply of the first request; redirected tells the caller to go again.
ExchangeResult firstExchange(HttpSession& session, std::string_view rangeText,
                             const ExchangeSettings& settings, ExchangeObserver& observer,
                             OpenReply& open, Reply& reply) {
    session.requestPath = withSpacesEncoded(session.requestPath);
    session.address = withSpacesEncoded(session.address);
    open.stream.close();
    const std::string extraLines =
        session.cookies.cookieLineFor(cookieOriginOf(session)) + std::string(rangeText);
    if (std::optional<IdleConnections::Idle> idle = idleFor(session, settings, std::nullopt)) {
        // Range requests that find no idle connection open their own with its TLS context.
        if (isSecure(session) && !prepareTls(session, settings, observer))
            return ExchangeResult::fatal;
        open.stream = std::move(idle->stream);
        session.connectedAddress = idle->reached;
        ExchangeResult result =
            requestOverIdle(session, extraLines, settings, observer, open, reply);
        if (result != ExchangeResult::retryable)
            return result;
    }
    ExchangeResult result = openFirstConnection(session, settings, observer, open.stream);
    if (result != ExchangeResult::success)
        return result;
    return requestAndReply(session, extraLines, settings, observer, open, reply);
}

// What a 200 or 206 first reply tells the session. Without a range asked, a 206 leaves the
// size unknown.
void takeFileReply(HttpSession& session, const Reply& reply, bool rangeAsked) {
    session.entityTag = reply.entityTag;
    session.lastModified = reply.lastModified;
    session.rangeAnswer = FirstRangeAnswer::notAsked;
    if (reply.status == 200) {
        session.totalSize = reply.contentLength;
        if (rangeAsked)
            session.rangeAnswer = FirstRangeAnswer::whole;
        return;
    }
    session.totalSize = -1;
    std::optional<ContentRange> range = parseContentRange(reply.contentRange);
    if (!rangeAsked || !range)
        return;
    session.totalSize = range->total;
    session.rangeAnswer = FirstRangeAnswer::partial;
    session.firstRange = *range;
}

ExchangeResult firstRequest(HttpSession& session, const RangeAsk* range,
                            const ExchangeSettings& settings, ExchangeObserver& observer,
                            OpenReply& open) {
    const std::string rangeText = range ? rangeLines(*range) : std::string();
    for (int redirects = 0;; ++redirects) {
        Reply reply;
        ExchangeResult result = firstExchange(session, rangeText, settings, observer, open, reply);
        if (result != ExchangeResult::success)
            return result;
        if (namesFile(reply.status) && !session.dispositionName)
            session.dispositionName = dispositionFileName(reply.contentDisposition);
        if ((reply.status == 200 || reply.status == 206) && isCodedBody(reply))
            return refuseCodedBody(reply, observer);
        if (reply.status == 200 || reply.status == 206) {
            takeFileReply(session, reply, range != nullptr);
            return ExchangeResult::success;
        }
        if (range && reply.status == 416) {
            session.totalSize = -1;
            session.rangeAnswer = FirstRangeAnswer::refused;
            return ExchangeResult::success;
        }
        if (!isRedirectStatus(reply.status))
            return judgeErrorStatus(reply, session, observer);
        if (reply.location.empty())
            return failFatally(observer, {FailureKind::redirectWithoutLocation});
        observer.log(fillText(text::redirectedTo, {withLoginMasked(reply.location)}),
                     LogLevel::error);
        if (redirects == redirectLimit)
            return failFatally(observer, {FailureKind::tooManyRedirects, redirectLimit});
        if (!applyRedirect(session, reply))
            return failFatally(observer, {FailureKind::redirectUnusable});
    }
}

} // namespace

ExchangeResult sendFirstRequest(HttpSession& session, const ExchangeSettings& settings,
                                ExchangeObserver& observer, OpenReply& open) {
    return firstRequest(session, nullptr, settings, observer, open);
}

ExchangeResult sendFirstRequest(HttpSession& session, const RangeAsk& range,
                                const ExchangeSettings& settings, ExchangeObserver& observer,
                                OpenReply& open) {
    return firstRequest(session, &range, settings, observer, open);
}

namespace {

// Whether a reply to a range request is of the file the first reply described: its
// validators, and the size it gives (the whole length of a 200, the complete length of a
// 206's Content-Range where that is known).
bool ofTheSameFile(const Reply& reply, const HttpSession& session) {
    if (!sameFileValidators(session.entityTag, session.lastModified, reply.entityTag,
                            reply.lastModified))
        return false;
    if (reply.status == 200)
        return reply.contentLength == session.totalSize;
    std::optional<ContentRange> range = parseContentRange(reply.contentRange);
    return !range || range->total < 0 || range->total == session.totalSize;
}

// Whether a reply to a range request carries the file from position on.
bool startsAtPosition(const Reply& reply, std::int64_t position, std::int64_t totalSize) {
    if (reply.status == 200)
        return position == 0 && reply.contentLength == totalSize;
    std::optional<ContentRange> range = parseContentRange(reply.contentRange);
    return range && range->first == position && (range->total < 0 || range->total == totalSize);
}

} // namespace

ExchangeResult sendRangeRequest(const HttpSession& session, std::int64_t position,
                                const ExchangeSettings& settings, ExchangeObserver& observer,
                                OpenReply& open) {
    return sendRangeRequest(
        session,
        RangeAsk{position, std::nullopt, ifRangeValidator(session.entityTag, session.lastModified)},
        settings, observer, open);
}

namespace {

// A new connection to the address the first request reached, through the session's proxy
// passage and with TLS for https.
ExchangeResult openRangeConnection(const HttpSession& session, const ExchangeSettings& settings,
                                   ExchangeObserver& observer, ByteStream& stream) {
    const platform::Endpoint& endpoint = *session.connectedAddress;
    observer.log(fillText(text::connecting,
                          {platform::hostForPort(endpoint.address), std::to_string(endpoint.port)}),
                 LogLevel::progress);
    TcpSocket socket;
    ExchangeResult result = connectTo(endpoint, false, settings, observer, socket);
    stream = ByteStream(std::move(socket));
    if (result == ExchangeResult::success)
        result = openProxyPassage(stream, session, settings, observer);
    if (result == ExchangeResult::success)
        result = secureStream(session, settings, observer, stream);
    return result;
}

// A closed range must come as asked over a lasting connection: a shorter reply would leave
// it waiting for bytes that never come, a longer one would lead into the next reply.
bool endsAsAsked(const Reply& reply, const RangeAsk& ask) {
    if (!ask.last || reply.status != 206)
        return true;
    std::optional<ContentRange> range = parseContentRange(reply.contentRange);
    return range && range->last == *ask.last;
}

} // namespace

ExchangeResult sendRangeRequest(const HttpSession& session, const RangeAsk& ask,
                                const ExchangeSettings& settings, ExchangeObserver& observer,
                                OpenReply& open) {
    const std::int64_t position = ask.position;
    if (!settings.lasting || !open.stream.valid()) {
        open.stream.close();
        if (std::optional<IdleConnections::Idle> idle =
                idleFor(session, settings, session.connectedAddress))
            open.stream = std::move(idle->stream);
    }
    if (!session.connectedAddress)
        return ExchangeResult::fatal;
    std::string lines = rangeLines(ask);
    if (session.cookiesOnEveryRequest)
        lines = session.cookies.cookieLineFor(cookieOriginOf(session)) + lines;
    Reply reply;
    ExchangeResult result = ExchangeResult::retryable;
    if (open.stream.valid())
        result = requestOverIdle(session, lines, settings, observer, open, reply);
    if (result == ExchangeResult::retryable) {
        result = openRangeConnection(session, settings, observer, open.stream);
        if (result == ExchangeResult::success)
            result = requestAndReply(session, lines, settings, observer, open, reply);
    }
    if (result != ExchangeResult::success)
        return result;
    if (reply.status != 200 && reply.status != 206)
        return judgeErrorStatus(reply, session, observer);
    if (isCodedBody(reply))
        return refuseCodedBody(reply, observer);
    // Every range reply is checked, conditional or not: a file replaced while the download
    // runs would otherwise give its bytes to the partial file beside the old ones.
    if (!ofTheSameFile(reply, session))
        return fail(observer, {FailureKind::serverFileChanged}, ExchangeResult::changed);
    if (!startsAtPosition(reply, position, session.totalSize) ||
        (settings.lasting && !endsAsAsked(reply, ask)))
        return failFatally(observer, {FailureKind::rangeNotKept});
    return ExchangeResult::success;
}

} // namespace http
