/*
 * Implements TcpSocket on Winsock, whose error numbers are already the ones the engine uses, so
 * WSAGetLastError values are stored as they are. Waits use select, on one socket or on many for
 * waitForAnyConnect, and a connect's failure is read from the exception set as well as from
 * SO_ERROR. Sockets are switched to non-blocking with ioctlsocket right after they are created or
 * accepted. SocketLibrary starts Winsock 2.2 and cleans up only when that start succeeded.
 */
#include "platform/socket.h"
#include "platform/socket_error.h"
#include "platform/socket_impl.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

namespace platform {

namespace {

SOCKET native(std::uintptr_t handle) {
    return static_cast<SOCKET>(handle);
}

// Winsock send and recv take an int length, so sizes above INT_MAX are clipped and the caller
// moves the rest in later calls.
int chunk(std::size_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

timeval timeoutOf(std::chrono::milliseconds step) {
    // Negative steps become zero, a check without waiting; 1500 ms gives 1 second and 500000
    // microseconds.
    auto ms = step.count() < 0 ? 0 : step.count();
    return timeval{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
}

} // namespace

// WSAHOST_NOT_FOUND and WSANO_DATA: the name does not exist or has no address.
LookupFailure detail::lookupFailureOf(int code) {
    return code == WSAHOST_NOT_FOUND || code == WSANO_DATA ? LookupFailure::nameUnknown
                                                           : LookupFailure::temporary;
}

SocketLibrary::SocketLibrary() {
    WSADATA data;
    // A failed start leaves ready_ false, and the destructor then skips WSACleanup, so starts and
    // cleanups stay paired.
    ready_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SocketLibrary::~SocketLibrary() {
    if (ready_)
        WSACleanup();
}

TcpSocket TcpSocket::open(AddressFamily family) {
    SOCKET handle = ::socket(detail::familyNumber(family), SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        return {};
    u_long nonBlocking = 1;
    // FIONBIO with 1 turns non-blocking mode on; when that fails the handle is closed so it does
    // not leak.
    if (ioctlsocket(handle, FIONBIO, &nonBlocking) != 0) {
        closesocket(handle);
        return {};
    }
    return TcpSocket(static_cast<Handle>(handle));
}

ConnectStart TcpSocket::startConnect(const Endpoint& peer) {
    detail::SocketAddress address = detail::socketAddress(peer);
    if (::connect(native(handle_), address.get(), address.length) == 0)
        return ConnectStart::connected;
    int error = WSAGetLastError();
    // A pending non-blocking connect is reported as WSAEWOULDBLOCK; WSAEINPROGRESS is accepted as
    // pending too.
    if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS)
        return ConnectStart::inProgress;
    lastError_ = error;
    return ConnectStart::failed;
}

WaitResult TcpSocket::waitConnected(std::chrono::milliseconds step) {
    // Windows reports a failed connect in the exception set, not as writable.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(native(handle_), &writable);
    FD_SET(native(handle_), &failed);
    timeval timeout = timeoutOf(step);
    // Winsock ignores the first argument; the sets alone say which sockets are watched.
    int count = ::select(0, nullptr, &writable, &failed, &timeout);
    if (count == SOCKET_ERROR) {
        lastError_ = WSAGetLastError();
        return WaitResult::failed;
    }
    if (count == 0)
        return WaitResult::timedOut;
    // A socket in the exception set may still report an SO_ERROR of zero; the error is then taken
    // to be a refused connection, 10061, so the attempt still counts as failed.
    int error = 0;
    int length = sizeof error;
    if (getsockopt(native(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &length) != 0)
        error = WSAGetLastError();
    if (error != 0 || FD_ISSET(native(handle_), &failed)) {
        lastError_ = error != 0 ? error : socket_error::connectionRefused;
        return WaitResult::failed;
    }
    return WaitResult::ready;
}

bool TcpSocket::listenOn(const Endpoint& local, int backlog) {
    detail::SocketAddress address = detail::socketAddress(local);
    if (::bind(native(handle_), address.get(), address.length) != 0 ||
        ::listen(native(handle_), backlog) != 0) {
        lastError_ = WSAGetLastError();
        return false;
    }
    return true;
}

std::uint16_t TcpSocket::localPort() const {
    sockaddr_storage address{};
    int length = sizeof address;
    if (getsockname(native(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    // Returns 0 when getsockname fails, as on a closed socket.
    return detail::portOf(address);
}

TcpSocket TcpSocket::accept() {
    SOCKET handle = ::accept(native(handle_), nullptr, nullptr);
    if (handle == INVALID_SOCKET) {
        lastError_ = WSAGetLastError();
        return {};
    }
    u_long nonBlocking = 1;
    // Non-blocking mode is set on the accepted handle so it matches sockets made by open.
    ioctlsocket(handle, FIONBIO, &nonBlocking);
    return TcpSocket(static_cast<Handle>(handle));
}

WaitResult TcpSocket::waitFor(bool forWriting, std::chrono::milliseconds step) {
    if (!valid()) {
        lastError_ = socket_error::notSocket;
        return WaitResult::failed;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(native(handle_), &set);
    timeval timeout = timeoutOf(step);
    // Only one set is passed, chosen by forWriting; a count of 0 means the step ran out with the
    // socket not ready.
    int count = forWriting ? ::select(0, nullptr, &set, nullptr, &timeout)
                           : ::select(0, &set, nullptr, nullptr, &timeout);
    if (count == SOCKET_ERROR) {
        lastError_ = WSAGetLastError();
        return WaitResult::failed;
    }
    return count == 0 ? WaitResult::timedOut : WaitResult::ready;
}

WaitResult waitForAnyConnect(const std::vector<const TcpSocket*>& sockets,
                             std::chrono::milliseconds step) {
    // As in waitConnected: a failed connect shows in the exception set. An fd_set holds
    // FD_SETSIZE sockets, more than the attempts that ever run at once.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    int count = 0;
    for (const TcpSocket* socket : sockets) {
        // Invalid sockets are skipped, and no more than FD_SETSIZE handles are added, as many as
        // an fd_set holds; with none added the wait fails at once.
        if (!socket->valid() || count == FD_SETSIZE)
            continue;
        FD_SET(native(socket->nativeHandle()), &writable);
        FD_SET(native(socket->nativeHandle()), &failed);
        ++count;
    }
    if (count == 0)
        return WaitResult::failed;
    timeval timeout = timeoutOf(step);
    // select returns once any handle is writable or in the exception set; which one, and how it
    // ended, is left to waitConnected.
    int ready = ::select(0, nullptr, &writable, &failed, &timeout);
    if (ready == SOCKET_ERROR)
        return WaitResult::failed;
    return ready == 0 ? WaitResult::timedOut : WaitResult::ready;
}

IoResult TcpSocket::receive(char* buffer, std::size_t size) {
    // A count of 0 means the peer closed in order; errors, WSAEWOULDBLOCK included, are returned
    // and kept in lastError_.
    int count = ::recv(native(handle_), buffer, chunk(size), 0);
    if (count == SOCKET_ERROR) {
        lastError_ = WSAGetLastError();
        return {0, lastError_};
    }
    return {count, 0};
}

IoResult TcpSocket::send(const char* bytes, std::size_t size) {
    // A short count is returned as is, and the caller sends the rest in a later call.
    int count = ::send(native(handle_), bytes, chunk(size), 0);
    if (count == SOCKET_ERROR) {
        lastError_ = WSAGetLastError();
        return {0, lastError_};
    }
    return {count, 0};
}

void TcpSocket::resetOnClose() {
    // l_onoff 1 with l_linger 0 makes closesocket reset the connection and drop unsent data.
    linger option{1, 0};
    setsockopt(native(handle_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option),
               sizeof option);
}

void TcpSocket::close() {
    // The handle is set invalid after closing, so a second call or the destructor does nothing.
    if (valid())
        closesocket(native(handle_));
    handle_ = invalidHandle;
}

} // namespace platform
