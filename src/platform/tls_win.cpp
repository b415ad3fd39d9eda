#include "platform/socket_error.h"
#include "platform/tls.h"

// The Windows builds have no TLS yet: no context can be made, so no session ever begins.

namespace platform {

struct TlsContext::State {};
struct TlsSession::State {};

bool tlsAvailable() {
    return false;
}

TlsContext::TlsContext(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsContext::~TlsContext() = default;

std::shared_ptr<TlsContext> TlsContext::create(const TlsOptions&, std::string& problem) {
    problem = "TLS is not available in this build";
    return nullptr;
}

TlsSession::TlsSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsSession::~TlsSession() = default;

std::unique_ptr<TlsSession> TlsSession::begin(TlsContext&, const TcpSocket&, std::string_view) {
    return nullptr;
}

TlsProgress TlsSession::handshake() {
    return TlsProgress::failed;
}

IoResult TlsSession::read(char*, std::size_t) {
    return {0, socket_error::notSocket};
}

IoResult TlsSession::write(const char*, std::size_t) {
    return {0, socket_error::notSocket};
}

bool TlsSession::resumed() const {
    return false;
}

bool TlsSession::hasPending() const {
    return false;
}

void TlsSession::shutdown() {}

} // namespace platform
