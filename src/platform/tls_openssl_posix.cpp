#include "platform/socket_errno_posix.h"
#include "platform/socket_error.h"
#include "platform/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct ContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SessionDeleter {
    void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};
using SessionPointer = std::unique_ptr<SSL_SESSION, SessionDeleter>;

// The ciphers of TLS 1.3 in the order offered: AES-128-GCM first, as browsers do; it is
// the cheapest per byte on processors with AES instructions.
constexpr const char* tls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384";
// The library reads whole batches of records from the socket into a buffer this large, so
// that a fast transfer makes one system call per batch rather than two per record.
constexpr std::size_t readBufferBytes = 256 * 1024;

CertificateProblem problemOf(long code) {
    switch (code) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
        return CertificateProblem::expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return CertificateProblem::notYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return CertificateProblem::nameMismatch;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return CertificateProblem::untrusted;
    case X509_V_ERR_CERT_REVOKED:
        return CertificateProblem::revoked;
    default:
        return CertificateProblem::other;
    }
}

// The address text of an IPv4 or IPv6 literal (brackets removed), or empty for a name.
std::string ipLiteral(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::string text(host);
    unsigned char address[16];
    if (inet_pton(AF_INET, text.c_str(), address) == 1 ||
        inet_pton(AF_INET6, text.c_str(), address) == 1)
        return text;
    return {};
}

std::string libraryReason(unsigned long error) {
    const char* reason = ERR_reason_error_string(error);
    return reason ? reason : "unknown error";
}

int newSessionSeen(SSL* ssl, SSL_SESSION* session);

// Without this the library frees its shared tables at exit, while a detached task thread may
// still be freeing its own TLS state that points into them. It must come before any other
// call into the library.
void initialiseLibrary() {
    static const bool initialised = OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)initialised;
}

} // namespace

//--- Context

struct TlsContext::State {
    std::unique_ptr<SSL_CTX, ContextDeleter> context;
    bool insecure = false;
    std::mutex lock;
    std::map<std::string, SessionPointer> sessions; // by host name, the latest of each

    // Sessions are copied in and out rather than shared: a connection changes its own
    // session as the handshake goes on, and another thread must never read it meanwhile.
    void remember(const std::string& host, const SSL_SESSION* session) {
        SessionPointer copy(SSL_SESSION_dup(session));
        if (!copy)
            return;
        std::lock_guard guard(lock);
        sessions[host] = std::move(copy);
    }
    // A copy of the latest session with host for one connection, or nothing.
    SSL_SESSION* latestFor(const std::string& host) {
        std::lock_guard guard(lock);
        auto found = sessions.find(host);
        if (found == sessions.end() || !SSL_SESSION_is_resumable(found->second.get()))
            return nullptr;
        return SSL_SESSION_dup(found->second.get());
    }
};

struct TlsSession::State {
    TlsContext::State* context = nullptr;
    std::string host;
    bool broken = false; // after a fatal error the library must not be asked to shut down
    // Last, so that it goes first: its callbacks may still look at the members above.
    std::unique_ptr<SSL, SslDeleter> ssl;
};

namespace {

int newSessionSeen(SSL* ssl, SSL_SESSION* session) {
    auto* owner = static_cast<TlsSession::State*>(SSL_get_app_data(ssl));
    if (owner == nullptr)
        return 0;
    owner->context->remember(owner->host, session);
    return 0; // a copy is kept; the connection keeps the original
}

bool configure(SSL_CTX* context, const TlsOptions& options, std::string& problem) {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_ciphersuites(context, tls13Suites);
    // A server that closes without saying goodbye: the reply's length tells whether the
    // file is complete, as over plain TCP.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_read_ahead(context, 1);
    SSL_CTX_set_default_read_buffer_len(context, readBufferBytes);
    SSL_CTX_set_session_cache_mode(context,
                                   SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context, newSessionSeen);
    if (options.insecure) {
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        return true;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(context) != 1)
        ERR_clear_error(); // no system store: only the given file is trusted
    if (!options.caCertificateFile.empty() &&
        SSL_CTX_load_verify_locations(context, options.caCertificateFile.c_str(), nullptr) != 1) {
        problem = libraryReason(ERR_peek_last_error());
        ERR_clear_error();
        return false;
    }
    return true;
}

} // namespace

bool tlsAvailable() {
    return true;
}

bool caCertificatesLoadable(const std::string& file, std::string& problem) {
    initialiseLibrary();
    ERR_clear_error();
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                        X509_STORE_free);
    // The same loading as a context's, into an empty store.
    if (store && X509_STORE_load_file(store.get(), file.c_str()) == 1)
        return true;
    problem = libraryReason(ERR_peek_last_error());
    ERR_clear_error();
    return false;
}

TlsContext::TlsContext(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsContext::~TlsContext() = default;

std::shared_ptr<TlsContext> TlsContext::create(const TlsOptions& options, std::string& problem) {
    initialiseLibrary();
    ERR_clear_error();
    auto state = std::make_unique<State>();
    state->context.reset(SSL_CTX_new(TLS_client_method()));
    state->insecure = options.insecure;
    if (!state->context) {
        problem = libraryReason(ERR_peek_last_error());
        ERR_clear_error();
        return nullptr;
    }
    if (!configure(state->context.get(), options, problem))
        return nullptr;
    return std::shared_ptr<TlsContext>(new TlsContext(std::move(state)));
}

//--- Session

TlsSession::TlsSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsSession::~TlsSession() = default;

std::unique_ptr<TlsSession> TlsSession::begin(TlsContext& context, const TcpSocket& socket,
                                              std::string_view hostName) {
    ERR_clear_error();
    auto state = std::make_unique<State>();
    state->context = &context.state();
    state->host = std::string(hostName);
    state->ssl.reset(SSL_new(context.state().context.get()));
    SSL* ssl = state->ssl.get();
    if (ssl == nullptr || SSL_set_fd(ssl, static_cast<int>(socket.nativeHandle())) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    SSL_set_app_data(ssl, state.get());
    SSL_set_connect_state(ssl);
    std::string literal = ipLiteral(hostName);
    bool named = literal.empty();
    bool checked = !context.state().insecure;
    // A wildcard counts only as a whole left-most label ("*.example.test", never
    // "f*.example.test"), and only the subject's alternative names count, as browsers
    // check them: the common name is no host name.
    if (checked && named)
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS |
                                   X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    bool ready = (!named || SSL_set_tlsext_host_name(ssl, state->host.c_str()) == 1) &&
                 (!checked || !named || SSL_set1_host(ssl, state->host.c_str()) == 1) &&
                 (!checked || named ||
                  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), literal.c_str()) == 1);
    if (!ready) {
        ERR_clear_error();
        return nullptr;
    }
    if (SSL_SESSION* earlier = context.state().latestFor(state->host)) {
        SSL_set_session(ssl, earlier);
        SSL_SESSION_free(earlier);
    }
    return std::unique_ptr<TlsSession>(new TlsSession(std::move(state)));
}

TlsProgress TlsSession::handshake() {
    ERR_clear_error();
    SSL* ssl = state_->ssl.get();
    int result = SSL_do_handshake(ssl);
    if (result == 1)
        return TlsProgress::done;
    int error = SSL_get_error(ssl, result);
    if (error == SSL_ERROR_WANT_READ)
        return TlsProgress::wantRead;
    if (error == SSL_ERROR_WANT_WRITE)
        return TlsProgress::wantWrite;
    int systemError = errno;
    state_->broken = true;
    unsigned long libraryError = ERR_peek_last_error();
    long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK && !state_->context->insecure) {
        failure_ = {TlsFailureKind::certificateRejected, problemOf(verified),
                    X509_verify_cert_error_string(verified)};
    } else if (error == SSL_ERROR_SSL &&
               ERR_GET_REASON(libraryError) != SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        failure_ = {TlsFailureKind::handshakeRefused, CertificateProblem::none,
                    libraryReason(libraryError)};
    } else {
        failure_ = {TlsFailureKind::connectionCut, CertificateProblem::none,
                    error == SSL_ERROR_SYSCALL && systemError != 0 ? std::strerror(systemError)
                                                                   : "connection closed"};
    }
    ERR_clear_error();
    return TlsProgress::failed;
}

namespace {

// What a read or write that did not move bytes means for the caller.
// waitsForOtherSide: set when the call must wait the other way than its own.
IoResult stalledResult(int error, int systemError, bool reading, bool& waitsForOtherSide,
                       bool& broken) {
    switch (error) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        waitsForOtherSide = (error == SSL_ERROR_WANT_WRITE) == reading;
        return {0, socket_error::wouldBlock};
    case SSL_ERROR_ZERO_RETURN:
        return {0, 0};
    case SSL_ERROR_SYSCALL:
        broken = true;
        return {0, systemError != 0 ? winsockNumberOfErrno(systemError) : 0};
    default:
        broken = true;
        return {0, socket_error::connectionAborted};
    }
}

// One SSL_read_ex or SSL_write_ex (call), with the library's error queue, which belongs to
// the calling thread, empty before and after.
IoResult moveBytes(SSL* ssl, bool reading, bool& waitsForOtherSide, bool& broken,
                   const auto& call) {
    ERR_clear_error();
    std::size_t count = 0;
    int result = call(ssl, &count);
    if (result == 1)
        return {static_cast<std::ptrdiff_t>(count), 0};
    int systemError = errno;
    IoResult stalled =
        stalledResult(SSL_get_error(ssl, result), systemError, reading, waitsForOtherSide, broken);
    ERR_clear_error();
    return stalled;
}

} // namespace

IoResult TlsSession::read(char* buffer, std::size_t size) {
    return moveBytes(state_->ssl.get(), true, readWaitsForWritable_, state_->broken,
                     [&](SSL* ssl, std::size_t* count) {
        return SSL_read_ex(ssl, buffer, size, count);
    });
}

IoResult TlsSession::write(const char* bytes, std::size_t size) {
    IoResult result = moveBytes(state_->ssl.get(), false, writeWaitsForReadable_, state_->broken,
                                [&](SSL* ssl, std::size_t* count) {
        return SSL_write_ex(ssl, bytes, size, count);
    });
    if (result.bytes == 0 && !result.failed()) // the server ended the session
        result.error = socket_error::shutDown;
    return result;
}

bool TlsSession::resumed() const {
    return SSL_session_reused(state_->ssl.get()) == 1;
}

bool TlsSession::hasPending() const {
    return SSL_pending(state_->ssl.get()) > 0;
}

void TlsSession::shutdown() {
    if (state_->broken || !SSL_is_init_finished(state_->ssl.get()))
        return;
    ERR_clear_error();
    SSL_shutdown(state_->ssl.get());
    ERR_clear_error();
}

} // namespace platform
