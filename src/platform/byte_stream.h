#pragma once
// The bytes of one connection to a server: a TCP socket, or TLS over it once a session has
// been put on it. Readers and writers use the same calls either way.

#include "platform/socket.h"
#include "platform/tls.h"

#include <memory>

namespace platform {

class ByteStream {
public:
    ByteStream() = default;
    explicit ByteStream(TcpSocket socket) : socket_(std::move(socket)) {}
    ~ByteStream() { close(); }
    ByteStream(ByteStream&& other) noexcept = default;
    ByteStream& operator=(ByteStream&& other) noexcept;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    bool valid() const { return socket_.valid(); }
    // From here on every byte goes through session, which must have begun on this socket.
    void secureWith(std::unique_ptr<TlsSession> session) { tls_ = std::move(session); }
    TlsSession* tls() { return tls_.get(); }
    TcpSocket& socket() { return socket_; }

    // Ready at once when decrypted bytes wait; otherwise the socket is waited on in the
    // direction the TLS session needs.
    WaitResult waitReadable(std::chrono::milliseconds step);
    WaitResult waitWritable(std::chrono::milliseconds step);
    IoResult receive(char* buffer, std::size_t size);
    IoResult send(const char* bytes, std::size_t size);

    void resetOnClose();
    // Safe to call more than once.
    void close();

private:
    // Declared after the socket: the session goes first.
    TcpSocket socket_;
    std::unique_ptr<TlsSession> tls_;
    bool resetting_ = false;
};

} // namespace platform
