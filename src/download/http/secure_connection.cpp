/*
 * Runs the TLS handshake on a stream that is already connected, and turns each way it can end into
 * a HandshakeEnd and a log line. shakeHands drives the platform session one step at a time,
 * waiting on the socket in the direction the session asks for. Between steps it checks for a stop
 * and for the overall deadline; on success the session moves into the stream.
 */
#include "download/http/secure_connection.h"

#include "download/http/http_texts.h"
#include "platform/clock.h"

namespace http {

namespace {

using platform::CertificateProblem;
using platform::TlsFailureKind;
using platform::TlsProgress;
using platform::WaitResult;

std::string_view problemText(CertificateProblem problem) {
    switch (problem) {
    case CertificateProblem::expired:
        return text::certificateExpired;
    case CertificateProblem::notYetValid:
        return text::certificateNotYetValid;
    case CertificateProblem::nameMismatch:
        return text::certificateNameMismatch;
    case CertificateProblem::untrusted:
        return text::certificateUntrusted;
    case CertificateProblem::revoked:
        return text::certificateRevoked;
    // Certificate problems without a text of their own, none and other, share the general
    // invalid-certificate text.
    case CertificateProblem::none:
    case CertificateProblem::other:
        break;
    }
    return text::certificateInvalid;
}

HandshakeEnd endOf(TlsFailureKind kind) {
    switch (kind) {
    case TlsFailureKind::certificateRejected:
        return HandshakeEnd::rejected;
    case TlsFailureKind::handshakeRefused:
        return HandshakeEnd::refused;
    // A cut connection, or no failure recorded, counts as failed, the end that leaves room for
    // another try.
    case TlsFailureKind::connectionCut:
    case TlsFailureKind::none:
        break;
    }
    return HandshakeEnd::failed;
}

HandshakeOutcome failedHandshake(const platform::TlsFailure& failure) {
    return {endOf(failure.kind), handshakeFailureText(failure)};
}

} // namespace

std::string certificateName(std::string_view hostName) {
    // Example: "a.example.test." gives "a.example.test"; "." alone and "a.." keep their dots.
    if (hostName.size() > 1 && hostName.ends_with('.') && !hostName.ends_with(".."))
        hostName.remove_suffix(1);
    return std::string(hostName);
}

std::string handshakeFailureText(const platform::TlsFailure& failure) {
    switch (failure.kind) {
    case TlsFailureKind::certificateRejected:
        return fillText(text::certificateRejected, {problemText(failure.problem), failure.detail});
    case TlsFailureKind::handshakeRefused:
        return fillText(text::handshakeRefused, {failure.detail});
    case TlsFailureKind::connectionCut:
    case TlsFailureKind::none:
        break;
    }
    return fillText(text::handshakeCut, {failure.detail});
}

HandshakeOutcome shakeHands(platform::TlsContext& context, const std::string& hostName,
                            platform::ByteStream& stream, HandshakeLimits limits,
                            const std::function<bool()>& stopRequested) {
    std::unique_ptr<platform::TlsSession> session =
        platform::TlsSession::begin(context, stream.socket(), certificateName(hostName));
    // No session could be set up on this socket; this is reported as refused, with the host name
    // in the log line.
    if (!session)
        return {HandshakeEnd::refused, fillText(text::tlsSetupFailed, {hostName})};
    auto deadline = platform::Clock::now() + limits.timeout;
    for (;;) {
        TlsProgress progress = session->handshake();
        if (progress == TlsProgress::done)
            break;
        if (progress == TlsProgress::failed)
            return failedHandshake(session->failure());
        // The stop request and the deadline are checked only after a step that neither finished
        // nor failed, so the whole handshake can run past timeout by up to one step's wait.
        if (stopRequested())
            return {HandshakeEnd::stopped, {}};
        if (platform::Clock::now() >= deadline)
            return {HandshakeEnd::failed, std::string(text::handshakeTimedOut)};
        platform::TcpSocket& socket = stream.socket();
        // A wait that merely times out does not end the handshake: the loop steps again, and the
        // deadline check decides.
        WaitResult wait = progress == TlsProgress::wantWrite ? socket.waitWritable(limits.step)
                                                             : socket.waitReadable(limits.step);
        if (wait == WaitResult::failed)
            return {HandshakeEnd::failed, fillText(text::handshakeCut, {"wait failed"})};
    }
    // Read here, while this function still holds the session, before it passes to the stream.
    bool resumed = session->resumed();
    stream.secureWith(std::move(session));
    return {HandshakeEnd::secured, {}, resumed};
}

} // namespace http
