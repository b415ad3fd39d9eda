/*
 * Routes each wait, read and write to the TLS session when one is set, and straight to the socket
 * otherwise.
 */
#include "platform/byte_stream.h"

namespace platform {

ByteStream& ByteStream::operator=(ByteStream&& other) noexcept {
    if (this != &other) {
        // The stream's own connection is closed before it takes over the other's.
        close();
        socket_ = std::move(other.socket_);
        tls_ = std::move(other.tls_);
        resetting_ = other.resetting_;
    }
    return *this;
}

WaitResult ByteStream::waitReadable(std::chrono::milliseconds step) {
    if (!tls_)
        return socket_.waitReadable(step);
    // Decrypted bytes already held by the session do not make the socket readable, so waiting on
    // it could stall.
    if (tls_->hasPending())
        return WaitResult::ready;
    // The socket is waited on in whichever direction the session says its read needs.
    return tls_->readWaitsForWritable() ? socket_.waitWritable(step) : socket_.waitReadable(step);
}

WaitResult ByteStream::waitWritable(std::chrono::milliseconds step) {
    if (!tls_)
        return socket_.waitWritable(step);
    return tls_->writeWaitsForReadable() ? socket_.waitReadable(step) : socket_.waitWritable(step);
}

IoResult ByteStream::receive(char* buffer, std::size_t size) {
    return tls_ ? tls_->read(buffer, size) : socket_.receive(buffer, size);
}

IoResult ByteStream::send(const char* bytes, std::size_t size) {
    return tls_ ? tls_->write(bytes, size) : socket_.send(bytes, size);
}

void ByteStream::resetOnClose() {
    resetting_ = true;
    socket_.resetOnClose();
}

void ByteStream::close() {
    // With a reset requested, the TLS shutdown is skipped.
    if (tls_ && !resetting_)
        tls_->shutdown();
    tls_.reset();
    socket_.close();
    // Cleared so that a reused stream closes normally the next time.
    resetting_ = false;
}

} // namespace platform
