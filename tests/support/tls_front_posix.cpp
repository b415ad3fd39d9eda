/*
 * Runs a TLS server on a loopback listener that decrypts each connection and relays it to a plain
 * backend port on 127.0.0.1. The constructor builds one SSL_CTX in the shared Context and loads
 * the certificate chain and key. Only after both load does it register the SNI callback, and the
 * listener starts last. Each accepted socket goes to serve on a listener thread, which does the
 * handshake, connects to the backend and runs relay until a side closes, the listener stops or ten
 * idle seconds pass. The SNI callback appends to Context::names under Context::lock, and
 * serverNames copies them out under that same lock.
 */
#include "support/tls_front_posix.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// Shared by every connection thread: the SSL_CTX each session is made from, whether setup
// succeeded, and the recorded names that lock guards.
struct TlsFront::Context {
    SSL_CTX* ssl = nullptr;
    bool loaded = false;
    // mutable so that serverNames, a const method, can lock it.
    mutable std::mutex lock;
    std::vector<std::string> names;

    // Also runs when SSL_CTX_new failed, since SSL_CTX_free ignores a null pointer.
    ~Context() { SSL_CTX_free(ssl); }
};

namespace {

// Each empty poll adds this much to the idle count, so the 10000 ms limit is reached after 500
// empty polls in a row.
constexpr int pollStepMs = 20;
constexpr int idleLimitMs = 10000; // a relay that sees nothing for this long ends

// Called during each handshake's ClientHello; a hello without SNI is recorded as an empty string,
// and returning OK lets the handshake go on with the one loaded certificate.
int noteServerName(SSL* ssl, int*, void* argument) {
    auto* context = static_cast<TlsFront::Context*>(argument);
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::lock_guard guard(context->lock);
    context->names.push_back(name ? name : "");
    return SSL_TLSEXT_ERR_OK;
}

// Clears O_NONBLOCK so SSL_accept and SSL_read block, bounded by the receive timeout that serve
// sets.
void makeBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int connectBackend(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Loops because send may take fewer bytes than asked; MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and any error or zero-byte send gives false.
bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Passes bytes both ways until either side closes or a stop comes.
void relay(SSL* ssl, int client, int backend, const LoopbackListener& listener) {
    char buffer[16384];
    int idleMs = 0;
    while (!listener.stopping() && idleMs < idleLimitMs) {
        pollfd fds[2] = {
            {client,  POLLIN, 0},
            {backend, POLLIN, 0}
        };
        // Bytes the SSL object has already decrypted do not make the socket readable, so they are
        // drained without waiting on poll.
        const bool pending = SSL_pending(ssl) > 0;
        if (!pending && ::poll(fds, 2, pollStepMs) <= 0) {
            idleMs += pollStepMs;
            continue;
        }
        idleMs = 0;
        // POLLHUP and POLLERR also lead to SSL_read, whose failure then ends the relay.
        if (pending || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got <= 0 || !writeAll(backend, buffer, static_cast<std::size_t>(got)))
                return;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = ::recv(backend, buffer, sizeof buffer, 0);
            // A recv of 0 means the backend closed, which ends the relay like any error.
            if (got <= 0 || SSL_write(ssl, buffer, static_cast<int>(got)) <= 0)
                return;
        }
    }
}

} // namespace

TlsFront::TlsFront(const CertificateFiles& files, std::uint16_t backendPort)
    : context_(std::make_unique<Context>()), backendPort_(backendPort),
      listener_(platform::AddressFamily::ipv4) {
    context_->ssl = SSL_CTX_new(TLS_server_method());
    context_->loaded =
        context_->ssl &&
        SSL_CTX_use_certificate_chain_file(context_->ssl, files.certificate.c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(context_->ssl, files.key.c_str(), SSL_FILETYPE_PEM) == 1;
    // Drops any error queued by a failed load so that it cannot surface in a later OpenSSL call on
    // this thread.
    ERR_clear_error();
    if (context_->loaded) {
        SSL_CTX_set_tlsext_servername_callback(context_->ssl, noteServerName);
        SSL_CTX_set_tlsext_servername_arg(context_->ssl, context_.get());
    }
    // Started last: serve runs on listener threads and reads context_ and backendPort_, which are
    // set by now.
    listener_.start([this](platform::TcpSocket client) { serve(std::move(client)); });
}

TlsFront::~TlsFront() {
    // Stops the listener while context_ still exists.
    listener_.stop();
}

bool TlsFront::ready() {
    // False when the certificate or key failed to load, or when the listener is not ready within
    // five seconds.
    return context_->loaded && listener_.waitUntilReady(std::chrono::seconds(5));
}

std::vector<std::string> TlsFront::serverNames() const {
    std::lock_guard guard(context_->lock);
    return context_->names;
}

void TlsFront::serve(platform::TcpSocket client) {
    if (!context_->loaded)
        return;
    // The library writes without MSG_NOSIGNAL: a client that gave up on the handshake must
    // give this thread EPIPE, not end the test with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = static_cast<int>(client.nativeHandle());
    makeBlocking(fd);
    // The five-second receive timeout bounds the blocking handshake and reads, so a client that
    // stalls cannot hold this thread indefinitely.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(context_->ssl);
    if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
        const int backend = connectBackend(backendPort_);
        if (backend >= 0) {
            relay(ssl, fd, backend, listener_);
            ::close(backend);
        }
        // A shutdown alert is sent only after a completed handshake.
        SSL_shutdown(ssl);
    }
    // Reached on every path; a null ssl is a no-op here.
    SSL_free(ssl);
    ERR_clear_error();
}

} // namespace testsupport
