// TLS through Windows' own Schannel (SSPI), so that the program trusts what Windows trusts
// and ships nothing beside the exe. Schannel only turns bytes into records and back; this
// file moves them over the non-blocking socket, and the certificate is checked by hand
// against the system's store (tls_verify_win.cpp).

#include <winsock2.h>

#include "platform/socket_error.h"
#include "platform/tls.h"
#include "platform/tls_verify_win.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr const char* caFileUnusedText =
    "a CA file is not used here: Windows' certificate store decides";

// What a handshake asks of Schannel: records (not a raw stream), confidentiality, replay and
// sequence checks, and buffers it allocates itself for the tokens to send.
constexpr unsigned long contextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                         ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                         ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                         ISC_REQ_MANUAL_CRED_VALIDATION;

// Room for one whole record (header, the largest body, trailer) and then some; a handshake
// message that needs more (a long certificate chain) makes the buffer grow up to the cap.
constexpr std::size_t firstBufferBytes = 32 * 1024;
constexpr std::size_t largestBufferBytes = 1024 * 1024;
constexpr std::size_t recordHeaderBytes = 5;

// TLS 1.3 is offered where the system has it; TLS 1.2 is the floor everywhere.
#ifndef SP_PROT_TLS1_3_CLIENT
#define SP_PROT_TLS1_3_CLIENT 0x00002000
#endif

std::string statusText(SECURITY_STATUS status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

bool isIpLiteral(std::string_view host) {
    std::string text(host);
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

struct ContextBufferDeleter {
    void operator()(void* buffer) const { FreeContextBuffer(buffer); }
};
using ContextBuffer = std::unique_ptr<void, ContextBufferDeleter>;

struct CertificateDeleter {
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};

} // namespace

//--- Context

// One credentials handle for every connection of a task: Schannel keeps the sessions of
// earlier handshakes with it, keyed by host name, and resumes them where the server allows.
// The handle may be used by several threads at once.
struct TlsContext::State {
    CredHandle credentials{};
    bool insecure = false;
    ~State() { FreeCredentialsHandle(&credentials); }
};

bool tlsAvailable() {
    return true;
}

TlsContext::TlsContext(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsContext::~TlsContext() = default;

namespace {

// TLS 1.3 where the system knows it; a system that does not refuses the credentials, and
// the next try asks for TLS 1.2 alone.
SECURITY_STATUS acquireCredentials(CredHandle& credentials, DWORD protocols) {
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = protocols;
    // The certificate is checked by hand against the system's store; no client certificate.
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    char package[] = UNISP_NAME_A;
    return AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &settings,
                                     nullptr, nullptr, &credentials, &expiry);
}

} // namespace

bool caCertificatesLoadable(const std::string&, std::string& problem) {
    problem = caFileUnusedText;
    return false;
}

std::shared_ptr<TlsContext> TlsContext::create(const TlsOptions& options, std::string& problem) {
    if (!options.caCertificateFile.empty()) {
        problem = caFileUnusedText;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->insecure = options.insecure;
    SECURITY_STATUS status =
        acquireCredentials(state->credentials, SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
    if (status != SEC_E_OK)
        status = acquireCredentials(state->credentials, SP_PROT_TLS1_2_CLIENT);
    if (status != SEC_E_OK) {
        problem = "Schannel refused the credentials (" + statusText(status) + ")";
        return nullptr;
    }
    return std::shared_ptr<TlsContext>(new TlsContext(std::move(state)));
}

//--- Session

struct TlsSession::State {
    TlsContext::State* context = nullptr;
    SOCKET socket = INVALID_SOCKET;
    std::string host;
    bool named = true; // a host name, not an IP literal: sent as the server name (SNI)

    CtxtHandle handle{};
    bool haveHandle = false;
    unsigned long request = contextRequest;
    bool awaitingMore = false; // incoming holds part of a message: read before the next step
    bool secured = false;
    bool broken = false;
    bool closed = false; // the server said goodbye
    SecPkgContext_StreamSizes sizes{};

    std::vector<char> incoming = std::vector<char>(firstBufferBytes); // records not yet read
    std::size_t incomingBytes = 0;
    std::string outgoing; // records not yet sent
    std::string plain;    // decrypted bytes not yet returned
    std::size_t plainTaken = 0;

    ~State() {
        if (haveHandle)
            DeleteSecurityContext(&handle);
    }

    // Sends what waits to be sent; false when the socket failed.
    bool flush(bool& blocked) {
        blocked = false;
        while (!outgoing.empty()) {
            int count = ::send(socket, outgoing.data(), static_cast<int>(outgoing.size()), 0);
            if (count == SOCKET_ERROR) {
                blocked = WSAGetLastError() == WSAEWOULDBLOCK;
                return blocked;
            }
            outgoing.erase(0, static_cast<std::size_t>(count));
        }
        return true;
    }

    // Reads what the socket has into the free end of incoming: bytes, 0 when the server
    // closed, or a socket error number.
    IoResult fill() {
        if (incomingBytes == incoming.size()) {
            if (incoming.size() >= largestBufferBytes)
                return {0, socket_error::messageTooLong};
            incoming.resize(incoming.size() * 2);
        }
        int room = static_cast<int>(incoming.size() - incomingBytes);
        int count = ::recv(socket, incoming.data() + incomingBytes, room, 0);
        if (count == SOCKET_ERROR)
            return {0, WSAGetLastError()};
        incomingBytes += static_cast<std::size_t>(count);
        return {count, 0};
    }

    // Keeps the bytes a call left unused: Schannel gives their count, and they are the last
    // ones of what it was given.
    void keepExtra(const SecBuffer& buffer) {
        std::size_t extra = buffer.BufferType == SECBUFFER_EXTRA ? buffer.cbBuffer : 0;
        extra = std::min(extra, incomingBytes);
        std::memmove(incoming.data(), incoming.data() + incomingBytes - extra, extra);
        incomingBytes = extra;
    }

    // Adds a token Schannel made to what is to be sent, and frees it.
    void queue(SecBuffer& token) {
        ContextBuffer owner(token.pvBuffer);
        if (token.pvBuffer != nullptr && token.cbBuffer > 0)
            outgoing.append(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
        token.pvBuffer = nullptr;
        token.cbBuffer = 0;
    }

    // One call of InitializeSecurityContext with what has come in so far (none at first).
    SECURITY_STATUS step() {
        SecBuffer input[2] = {
            {static_cast<unsigned long>(incomingBytes), SECBUFFER_TOKEN, incoming.data()},
            {0,                                         SECBUFFER_EMPTY, nullptr        },
        };
        SecBufferDesc inputs{SECBUFFER_VERSION, 2, input};
        SecBuffer output[1] = {
            {0, SECBUFFER_TOKEN, nullptr}
        };
        SecBufferDesc outputs{SECBUFFER_VERSION, 1, output};
        unsigned long granted = 0;
        std::vector<char> target(host.begin(), host.end());
        target.push_back('\0');
        SECURITY_STATUS status = InitializeSecurityContextA(
            &context->credentials, haveHandle ? &handle : nullptr, named ? target.data() : nullptr,
            request, 0, 0, haveHandle ? &inputs : nullptr, 0, haveHandle ? nullptr : &handle,
            &outputs, &granted, nullptr);
        haveHandle = haveHandle || status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
                     status == SEC_I_INCOMPLETE_CREDENTIALS;
        queue(output[0]); // a failure can carry an alert for the server
        awaitingMore = status == SEC_E_INCOMPLETE_MESSAGE;
        // Asked for a client certificate, Schannel has not used the input: the same bytes go
        // in again, this time saying that there is none.
        if (status != SEC_E_INCOMPLETE_MESSAGE && status != SEC_I_INCOMPLETE_CREDENTIALS)
            keepExtra(input[1]);
        return status;
    }
};

TlsSession::TlsSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsSession::~TlsSession() = default;

std::unique_ptr<TlsSession> TlsSession::begin(TlsContext& context, const TcpSocket& socket,
                                              std::string_view hostName) {
    auto state = std::make_unique<State>();
    state->context = &context.state();
    state->socket = static_cast<SOCKET>(socket.nativeHandle());
    if (hostName.size() > 2 && hostName.front() == '[' && hostName.back() == ']')
        hostName = hostName.substr(1, hostName.size() - 2);
    state->host = std::string(hostName);
    state->named = !isIpLiteral(hostName);
    return std::unique_ptr<TlsSession>(new TlsSession(std::move(state)));
}

namespace {

// Whether bytes begin like a TLS record: a content type from 20 to 24, then version 3.x.
bool beginsLikeRecord(const std::vector<char>& bytes, std::size_t count) {
    if (count < 2)
        return true; // too little to tell
    auto type = static_cast<unsigned char>(bytes[0]);
    return type >= 20 && type <= 24 && bytes[1] == 3;
}

// A connection that ended during the handshake. Schannel waits for the rest of whatever
// it got, so a server that answered in plain text (an HTTP error page) and closed shows
// here: that is a refusal, the same on every try; anything else is a cut worth a retry.
TlsFailure endedFailure(const TlsSession::State& state, int error) {
    if (error == 0 && !beginsLikeRecord(state.incoming, state.incomingBytes))
        return {TlsFailureKind::handshakeRefused, CertificateProblem::none,
                "the server did not answer in TLS"};
    return {TlsFailureKind::connectionCut, CertificateProblem::none,
            error == 0 ? "connection closed" : "socket error " + std::to_string(error)};
}

// The certificate of a finished handshake, checked; a failure when it does not pass.
std::optional<TlsFailure> checkCertificate(TlsSession::State& state) {
    if (state.context->insecure)
        return std::nullopt;
    PCCERT_CONTEXT certificate = nullptr;
    SECURITY_STATUS status =
        QueryContextAttributesA(&state.handle, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || certificate == nullptr)
        return TlsFailure{TlsFailureKind::certificateRejected, CertificateProblem::other,
                          "no certificate (" + statusText(status) + ")"};
    std::unique_ptr<const CERT_CONTEXT, CertificateDeleter> owner(certificate);
    CertificateVerdict verdict = verifyServerCertificate(certificate, state.host);
    if (verdict.problem == CertificateProblem::none)
        return std::nullopt;
    return TlsFailure{TlsFailureKind::certificateRejected, verdict.problem, verdict.detail};
}

} // namespace

TlsProgress TlsSession::handshake() {
    State& state = *state_;
    for (;;) {
        bool blocked = false;
        if (!state.flush(blocked)) {
            state.broken = true;
            failure_ = endedFailure(state, WSAGetLastError());
            return TlsProgress::failed;
        }
        if (blocked)
            return TlsProgress::wantWrite;
        if (state.secured)
            return TlsProgress::done;
        if (state.haveHandle && (state.incomingBytes == 0 || state.awaitingMore)) {
            IoResult read = state.fill();
            if (read.wouldBlock())
                return TlsProgress::wantRead;
            if (read.bytes == 0) {
                state.broken = true;
                failure_ = endedFailure(state, read.error);
                return TlsProgress::failed;
            }
            state.awaitingMore = false;
        }
        SECURITY_STATUS status = state.step();
        if (status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_CONTINUE_NEEDED)
            continue;
        if (status == SEC_I_INCOMPLETE_CREDENTIALS &&
            (state.request & ISC_REQ_USE_SUPPLIED_CREDS) == 0) {
            state.request |= ISC_REQ_USE_SUPPLIED_CREDS;
            continue;
        }
        if (status != SEC_E_OK) {
            bool ignored = false;
            state.flush(ignored);
            state.broken = true;
            failure_ = {TlsFailureKind::handshakeRefused, CertificateProblem::none,
                        "Schannel " + statusText(status)};
            return TlsProgress::failed;
        }
        if (std::optional<TlsFailure> refused = checkCertificate(state)) {
            state.broken = true;
            failure_ = *refused;
            return TlsProgress::failed;
        }
        QueryContextAttributesA(&state.handle, SECPKG_ATTR_STREAM_SIZES, &state.sizes);
        state.secured = true;
    }
}

//--- Records

namespace {

// Schannel's answer to a record that carries handshake messages after the handshake (a new
// session ticket, a key update): they go back through InitializeSecurityContext.
bool takePostHandshake(TlsSession::State& state) {
    SECURITY_STATUS status = state.step();
    return status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
           status == SEC_E_INCOMPLETE_MESSAGE;
}

// Decrypts the first whole record in incoming into plain. Gives the status: SEC_E_OK (plain
// may still be empty), SEC_E_INCOMPLETE_MESSAGE, SEC_I_CONTEXT_EXPIRED or an error.
SECURITY_STATUS decryptRecord(TlsSession::State& state) {
    SecBuffer buffers[4] = {
        {static_cast<unsigned long>(state.incomingBytes), SECBUFFER_DATA,  state.incoming.data()},
        {0,                                               SECBUFFER_EMPTY, nullptr              },
        {0,                                               SECBUFFER_EMPTY, nullptr              },
        {0,                                               SECBUFFER_EMPTY, nullptr              },
    };
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = DecryptMessage(&state.handle, &message, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE)
        return status;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
        return status;
    // The plain bytes lie inside incoming, so they are copied out before the rest moves.
    state.plain.clear();
    state.plainTaken = 0;
    const SecBuffer* extra = nullptr;
    for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA)
            state.plain.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        if (buffer.BufferType == SECBUFFER_EXTRA)
            extra = &buffer;
    }
    state.keepExtra(extra ? *extra : SecBuffer{0, SECBUFFER_EMPTY, nullptr});
    if (status == SEC_I_RENEGOTIATE)
        return takePostHandshake(state) ? SEC_E_OK : SEC_E_DECRYPT_FAILURE;
    return status;
}

// Whether incoming holds a whole record, which a read can decrypt without the socket.
bool holdsWholeRecord(const TlsSession::State& state) {
    if (state.incomingBytes < recordHeaderBytes)
        return false;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(state.incoming[at]); };
    std::size_t length = (static_cast<std::size_t>(byte(3)) << 8) | byte(4);
    return state.incomingBytes >= recordHeaderBytes + length;
}

} // namespace

IoResult TlsSession::read(char* buffer, std::size_t size) {
    State& state = *state_;
    readWaitsForWritable_ = false;
    for (;;) {
        if (state.plainTaken < state.plain.size()) {
            std::size_t count = std::min(size, state.plain.size() - state.plainTaken);
            std::memcpy(buffer, state.plain.data() + state.plainTaken, count);
            state.plainTaken += count;
            return {static_cast<std::ptrdiff_t>(count), 0};
        }
        if (state.broken)
            return {0, socket_error::connectionAborted};
        if (state.closed)
            return {0, 0};
        bool blocked = false;
        if (!state.flush(blocked)) {
            state.broken = true;
            return {0, socket_error::connectionAborted};
        }
        if (blocked) { // a key update's answer must go out first
            readWaitsForWritable_ = true;
            return {0, socket_error::wouldBlock};
        }
        if (state.incomingBytes > 0) {
            SECURITY_STATUS status = decryptRecord(state);
            if (status == SEC_E_OK)
                continue;
            if (status == SEC_I_CONTEXT_EXPIRED) {
                state.closed = true;
                continue;
            }
            if (status != SEC_E_INCOMPLETE_MESSAGE) {
                state.broken = true;
                return {0, socket_error::connectionAborted};
            }
        }
        IoResult more = state.fill();
        if (more.failed())
            return more;
        if (more.bytes == 0) {
            // Closed without goodbye: the reply's length tells whether all of it came, as
            // over plain TCP.
            state.closed = true;
            return {0, 0};
        }
    }
}

IoResult TlsSession::write(const char* bytes, std::size_t size) {
    State& state = *state_;
    writeWaitsForReadable_ = false;
    if (state.broken)
        return {0, socket_error::connectionAborted};
    bool blocked = false;
    if (!state.flush(blocked)) {
        state.broken = true;
        return {0, socket_error::connectionAborted};
    }
    if (blocked)
        return {0, socket_error::wouldBlock};
    std::size_t count = std::min<std::size_t>(size, state.sizes.cbMaximumMessage);
    std::string record(state.sizes.cbHeader + count + state.sizes.cbTrailer, '\0');
    std::memcpy(record.data() + state.sizes.cbHeader, bytes, count);
    SecBuffer buffers[4] = {
        {state.sizes.cbHeader,              SECBUFFER_STREAM_HEADER,  record.data()                       },
        {static_cast<unsigned long>(count), SECBUFFER_DATA,           record.data() + state.sizes.cbHeader},
        {state.sizes.cbTrailer,             SECBUFFER_STREAM_TRAILER,
         record.data() + state.sizes.cbHeader + count                                                     },
        {0,                                 SECBUFFER_EMPTY,          nullptr                             },
    };
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&state.handle, 0, &message, 0) != SEC_E_OK) {
        state.broken = true;
        return {0, socket_error::connectionAborted};
    }
    // The record is taken whole; what the socket does not take now goes out before the next
    // write or read.
    state.outgoing.append(record.data(),
                          buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    if (!state.flush(blocked)) {
        state.broken = true;
        return {0, socket_error::connectionAborted};
    }
    return {static_cast<std::ptrdiff_t>(count), 0};
}

bool TlsSession::resumed() const {
    SecPkgContext_SessionInfo session{};
    // Wine's Schannel knows no session information (and resumes nothing): never resumed.
    if (QueryContextAttributesA(&state_->handle, SECPKG_ATTR_SESSION_INFO, &session) != SEC_E_OK)
        return false;
    return (session.dwFlags & SSL_SESSION_RECONNECT) != 0;
}

bool TlsSession::hasPending() const {
    return state_->plainTaken < state_->plain.size() || holdsWholeRecord(*state_) || state_->closed;
}

void TlsSession::shutdown() {
    State& state = *state_;
    if (state.broken || !state.secured || state.closed)
        return;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control[1] = {
        {sizeof type, SECBUFFER_TOKEN, &type}
    };
    SecBufferDesc controls{SECBUFFER_VERSION, 1, control};
    if (ApplyControlToken(&state.handle, &controls) != SEC_E_OK)
        return;
    SecBuffer output[1] = {
        {0, SECBUFFER_TOKEN, nullptr}
    };
    SecBufferDesc outputs{SECBUFFER_VERSION, 1, output};
    unsigned long granted = 0;
    InitializeSecurityContextA(&state.context->credentials, &state.handle, nullptr, state.request,
                               0, 0, nullptr, 0, nullptr, &outputs, &granted, nullptr);
    state.queue(output[0]);
    bool ignored = false;
    state.flush(ignored); // said only if it can go out at once
}

} // namespace platform
