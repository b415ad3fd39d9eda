#pragma once
// TCP sockets over IPv4 and IPv6 for the engine and the test servers: non-blocking at all
// times, waited on in short readiness steps so that callers notice stop requests between
// steps.

#include "platform/ip_address.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class LookupFailure {
    none,
    nameUnknown, // the name does not exist (or has no address): asking again will not help
    temporary,   // the resolver could not answer now
};

struct LookupResult {
    std::vector<IpAddress> addresses; // of both families, in the system's order, no repeats
    LookupFailure failure = LookupFailure::none;
};

// Every address of a host name; blocks for as long as the resolver takes.
LookupResult lookupHost(const std::string& name);

// Keeps the system's socket library loaded while it lives (Winsock needs this; POSIX
// needs nothing). Every owner of sockets holds one.
class SocketLibrary {
public:
    SocketLibrary();
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

enum class WaitResult { ready, timedOut, failed };

// Result of one send or receive: bytes moved (0 on receive: the peer closed), or an error
// given as a Windows Sockets error number (10035 when the call would block).
struct IoResult {
    std::ptrdiff_t bytes = 0;
    int error = 0;
    bool wouldBlock() const;
    bool failed() const { return error != 0; }
};

enum class ConnectStart { connected, inProgress, failed };

// A move-only owner of one socket handle. Every operation on a closed socket fails.
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket() { close(); }
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // A new non-blocking stream socket of that family; invalid when the system refuses one.
    static TcpSocket open(AddressFamily family = AddressFamily::ipv4);
    bool valid() const;

    ConnectStart startConnect(const Endpoint& peer);
    // Waits at most one step for a started connect to finish; failed carries the reason
    // in lastError().
    WaitResult waitConnected(std::chrono::milliseconds step);

    bool listenOn(const Endpoint& local, int backlog);
    std::uint16_t localPort() const;
    // A waiting connection, non-blocking like this one; invalid when none is waiting.
    TcpSocket accept();

    WaitResult waitReadable(std::chrono::milliseconds step);
    WaitResult waitWritable(std::chrono::milliseconds step);
    IoResult receive(char* buffer, std::size_t size);
    IoResult send(const char* bytes, std::size_t size);

    // Makes close() reset the connection instead of ending it in order.
    void resetOnClose();
    // Safe to call more than once.
    void close();

    // The Windows Sockets error number of the last failed operation.
    int lastError() const { return lastError_; }

    // The system's handle, for the TLS layer that works on this socket.
    std::uintptr_t nativeHandle() const { return handle_; }

private:
    using Handle = std::uintptr_t;
    explicit TcpSocket(Handle handle) : handle_(handle) {}
    WaitResult waitFor(bool forWriting, std::chrono::milliseconds step);

    Handle handle_ = invalidHandle;
    int lastError_ = 0;
    static constexpr Handle invalidHandle = ~Handle{0};
};

// Waits at most one step until at least one of the sockets, each with a connect started,
// has finished connecting, either way: ready then, and waitConnected with no wait tells
// each one's state. Several attempts to reach one host run side by side this way.
WaitResult waitForAnyConnect(const std::vector<const TcpSocket*>& sockets,
                             std::chrono::milliseconds step);

} // namespace platform
