#pragma once
// TLS client sessions over a connected, non-blocking TcpSocket. Every call returns at once:
// a step that needs the socket says which way to wait, and the caller waits in its own
// short steps, so that stop requests and time-outs keep working. Builds without a TLS
// library have no contexts at all (tlsAvailable() is false).

#include "platform/certificate_problem.h"
#include "platform/socket.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Whether this build can speak TLS.
bool tlsAvailable();

struct TlsOptions {
    std::string caCertificateFile; // PEM; trusted beside the system's store; empty: none
    bool insecure = false;         // no check of the certificate or the host name
};

// Why a handshake failed. A certificate problem and a refusal by the server are the same
// on every try; a cut connection may heal.
enum class TlsFailureKind { none, certificateRejected, handshakeRefused, connectionCut };

struct TlsFailure {
    TlsFailureKind kind = TlsFailureKind::none;
    CertificateProblem problem = CertificateProblem::none;
    std::string detail; // the TLS library's own words, in English
};

enum class TlsProgress { done, wantRead, wantWrite, failed };

// Whether file holds CA certificates (PEM) that a context could trust, the reason in problem
// when not. Reads the file alone, never the system's store: cheap enough to check up front.
bool caCertificatesLoadable(const std::string& file, std::string& problem);

// Client settings shared by the connections of one task (thread-safe): trust, protocol
// versions, and the sessions of earlier handshakes, which later connections to the same
// host resume.
class TlsContext {
public:
    // Nothing, with the reason in problem, when the CA file cannot be read or this build has
    // no TLS.
    static std::shared_ptr<TlsContext> create(const TlsOptions& options, std::string& problem);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    struct State;
    State& state() { return *state_; }

private:
    explicit TlsContext(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// One TLS session on a socket it does not own; the socket must outlive it.
class TlsSession {
public:
    // hostName: what the certificate must name (a host name, or an IPv4 or IPv6 literal,
    // with or without brackets); sent as SNI unless it is a literal.
    static std::unique_ptr<TlsSession> begin(TlsContext& context, const TcpSocket& socket,
                                             std::string_view hostName);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // One handshake step; after failed, failure() says why.
    TlsProgress handshake();
    const TlsFailure& failure() const { return failure_; }

    // Like TcpSocket's: bytes, 0 when the server closed, wouldBlock when the socket must be
    // waited on (see readWaitsForWritable), or an error number.
    IoResult read(char* buffer, std::size_t size);
    IoResult write(const char* bytes, std::size_t size);
    // Whether the handshake resumed a session of an earlier connection.
    bool resumed() const;
    // Decrypted bytes that a read returns without touching the socket.
    bool hasPending() const;
    // Whether the last read that would block waits for room to write (a key update, say),
    // and whether the last write that would block waits for data.
    bool readWaitsForWritable() const { return readWaitsForWritable_; }
    bool writeWaitsForReadable() const { return writeWaitsForReadable_; }
    // Says goodbye to the server if that can be done without waiting.
    void shutdown();

    struct State;

private:
    explicit TlsSession(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    TlsFailure failure_;
    bool readWaitsForWritable_ = false;
    bool writeWaitsForReadable_ = false;
};

} // namespace platform
