/*
 * Implements TcpSocket on POSIX descriptors, with poll as the readiness wait and errno turned into
 * Windows Sockets numbers so callers see the same codes on both systems. Each socket is created or
 * accepted non-blocking and close-on-exec. A connect is started once; waitConnected or
 * waitForAnyConnect then polls for writability, and SO_ERROR gives the outcome. Failing connects,
 * waits, listens, accepts, sends and receives store their translated error in lastError_.
 * SocketLibrary has nothing to start here.
 */
#include "platform/socket.h"
#include "platform/socket_errno_posix.h"
#include "platform/socket_error.h"
#include "platform/socket_impl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

// Each errno with a Winsock counterpart maps to that number; any other nonzero errno becomes 10000
// plus itself, so errno 2 gives 10002, and 0 stays 0.
int winsockNumberOfErrno(int error) {
    switch (error) {
    case EINTR:
        return socket_error::interrupted;
    case EFAULT:
        return socket_error::badAddress;
    case EINVAL:
        return socket_error::invalidArgument;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
        return socket_error::wouldBlock;
    case EINPROGRESS:
        return socket_error::inProgress;
    case EALREADY:
        return socket_error::alreadyInProgress;
    // A bad descriptor is reported as not a socket, as Winsock does for a closed handle.
    case EBADF:
    case ENOTSOCK:
        return socket_error::notSocket;
    case EMSGSIZE:
        return socket_error::messageTooLong;
    case EOPNOTSUPP:
        return socket_error::notSupported;
    case EADDRINUSE:
        return socket_error::addressInUse;
    case ENETDOWN:
        return socket_error::networkDown;
    case ENETUNREACH:
        return socket_error::networkUnreachable;
    case ENETRESET:
        return socket_error::networkReset;
    case ECONNABORTED:
        return socket_error::connectionAborted;
    case ECONNRESET:
        return socket_error::connectionReset;
    case ENOBUFS:
        return socket_error::noBuffers;
    case EISCONN:
        return socket_error::alreadyConnected;
    case ENOTCONN:
        return socket_error::notConnected;
    // EPIPE, from sending on a connection whose writing side is closed, counts as shut down.
    case EPIPE:
    case ESHUTDOWN:
        return socket_error::shutDown;
    case ETIMEDOUT:
        return socket_error::timedOut;
    case ECONNREFUSED:
        return socket_error::connectionRefused;
    case EHOSTUNREACH:
        return socket_error::hostUnreachable;
    default:
        return error == 0 ? 0 : 10000 + error;
    }
}

namespace {

// Must run straight after the failing call, before anything else can overwrite errno.
int lastSocketError() {
    return winsockNumberOfErrno(errno);
}

// Handles are descriptors widened to uintptr_t; the all-ones invalid handle narrows to -1, so
// calls on a closed socket fail with EBADF.
int descriptor(std::uintptr_t handle) {
    return static_cast<int>(handle);
}

// The other status flags are read first and kept, with O_NONBLOCK added.
bool makeNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

// EAI_NODATA is tested only where it exists and differs from EAI_NONAME, so no case label repeats;
// every other code counts as worth asking again.
LookupFailure detail::lookupFailureOf(int code) {
    switch (code) {
    case EAI_NONAME:
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
    case EAI_NODATA:
#endif
        return LookupFailure::nameUnknown;
    default:
        return LookupFailure::temporary;
    }
}

SocketLibrary::SocketLibrary() : ready_(true) {}
SocketLibrary::~SocketLibrary() = default;

TcpSocket TcpSocket::open(AddressFamily family) {
    int fd = ::socket(detail::familyNumber(family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return {};
    // A socket that cannot be made non-blocking is closed at once, so no descriptor leaks, and an
    // invalid socket is returned.
    if (!makeNonBlocking(fd)) {
        ::close(fd);
        return {};
    }
    return TcpSocket(static_cast<Handle>(fd));
}

ConnectStart TcpSocket::startConnect(const Endpoint& peer) {
    detail::SocketAddress address = detail::socketAddress(peer);
    if (::connect(descriptor(handle_), address.get(), address.length) == 0)
        return ConnectStart::connected;
    // A non-blocking connect that cannot finish at once reports EINPROGRESS; its outcome comes
    // later from waitConnected.
    if (errno == EINPROGRESS)
        return ConnectStart::inProgress;
    lastError_ = lastSocketError();
    return ConnectStart::failed;
}

WaitResult TcpSocket::waitConnected(std::chrono::milliseconds step) {
    // Writability only says the connect finished; SO_ERROR then says how, for example ECONNREFUSED
    // becomes 10061.
    WaitResult result = waitFor(true, step);
    if (result != WaitResult::ready)
        return result;
    int error = 0;
    socklen_t length = sizeof error;
    // When getsockopt itself fails, its errno stands in as the connect error.
    if (getsockopt(descriptor(handle_), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        lastError_ = winsockNumberOfErrno(error);
        return WaitResult::failed;
    }
    return WaitResult::ready;
}

bool TcpSocket::listenOn(const Endpoint& local, int backlog) {
    int fd = descriptor(handle_);
    int reuse = 1;
    // SO_REUSEADDR lets a listener bind a port whose earlier connections are still closing; a
    // failure to set it is ignored.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    detail::SocketAddress address = detail::socketAddress(local);
    if (::bind(fd, address.get(), address.length) != 0 || ::listen(fd, backlog) != 0) {
        lastError_ = lastSocketError();
        return false;
    }
    return true;
}

std::uint16_t TcpSocket::localPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Returns 0 when the name cannot be read, as on a closed socket.
    if (getsockname(descriptor(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return detail::portOf(address);
}

TcpSocket TcpSocket::accept() {
    // accept4 makes the new descriptor non-blocking and close-on-exec in the same call; with no
    // connection waiting it fails with EAGAIN, stored as 10035.
    int fd = ::accept4(descriptor(handle_), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        lastError_ = lastSocketError();
        return {};
    }
    return TcpSocket(static_cast<Handle>(fd));
}

WaitResult TcpSocket::waitFor(bool forWriting, std::chrono::milliseconds step) {
    if (!valid()) {
        lastError_ = socket_error::notSocket;
        return WaitResult::failed;
    }
    pollfd entry{descriptor(handle_), static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    // The step is handed to poll in milliseconds; poll treats a negative value as no limit.
    int count = ::poll(&entry, 1, static_cast<int>(step.count()));
    if (count < 0) {
        // An interrupted poll counts as a timed-out step, so the caller loops and checks for stop
        // requests.
        if (errno == EINTR)
            return WaitResult::timedOut;
        lastError_ = lastSocketError();
        return WaitResult::failed;
    }
    // An error or hang-up also makes the socket "ready": the next call reports it.
    return count == 0 ? WaitResult::timedOut : WaitResult::ready;
}

WaitResult waitForAnyConnect(const std::vector<const TcpSocket*>& sockets,
                             std::chrono::milliseconds step) {
    std::vector<pollfd> entries;
    // Invalid sockets are left out; when none remain the wait fails at once instead of sleeping a
    // whole step.
    for (const TcpSocket* socket : sockets)
        if (socket->valid())
            entries.push_back({descriptor(socket->nativeHandle()), POLLOUT, 0});
    if (entries.empty())
        return WaitResult::failed;
    int count = ::poll(entries.data(), entries.size(), static_cast<int>(step.count()));
    if (count < 0)
        return errno == EINTR ? WaitResult::timedOut : WaitResult::failed;
    // A failed connect shows as an error or hang-up, which poll reports whatever was asked.
    return count == 0 ? WaitResult::timedOut : WaitResult::ready;
}

IoResult TcpSocket::receive(char* buffer, std::size_t size) {
    // A result of 0 means the peer closed and is passed on as zero bytes with no error.
    ssize_t count = ::recv(descriptor(handle_), buffer, size, 0);
    if (count < 0) {
        lastError_ = valid() ? lastSocketError() : socket_error::notSocket;
        return {0, lastError_};
    }
    return {count, 0};
}

IoResult TcpSocket::send(const char* bytes, std::size_t size) {
    // MSG_NOSIGNAL: a peer that has gone away must give an error, not end the process.
    ssize_t count = ::send(descriptor(handle_), bytes, size, MSG_NOSIGNAL);
    if (count < 0) {
        lastError_ = valid() ? lastSocketError() : socket_error::notSocket;
        return {0, lastError_};
    }
    return {count, 0};
}

void TcpSocket::resetOnClose() {
    // Linger on with a zero timeout makes close send a reset and drop unsent data.
    linger option{1, 0};
    setsockopt(descriptor(handle_), SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

// The handle is set invalid even when it already was, so repeated calls and the destructor do
// nothing more.
void TcpSocket::close() {
    if (valid())
        ::close(descriptor(handle_));
    handle_ = invalidHandle;
}

} // namespace platform
