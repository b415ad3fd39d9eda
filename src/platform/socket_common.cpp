/*
 * Holds the socket code that both systems share: converting endpoints to the system's address
 * structures and back, turning a getaddrinfo answer into a LookupResult without repeats, and the
 * TcpSocket members that only move, test or hand on the handle. lookupHost keeps a SocketLibrary
 * alive around its getaddrinfo call, passes the answer to collectAddresses, then frees it.
 * Readiness waits go to each system's waitFor.
 */
#include "platform/socket.h"
#include "platform/socket_error.h"
#include "platform/socket_impl.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace detail {

// The port goes into network byte order and the address bytes are copied as they stand, 16 for
// IPv6 and 4 otherwise; length tells connect or bind which structure was filled.
SocketAddress socketAddress(const Endpoint& endpoint) {
    SocketAddress result;
    if (endpoint.address.family == AddressFamily::ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&result.storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(endpoint.port);
        std::memcpy(&address->sin6_addr, endpoint.address.bytes.data(), 16);
        result.length = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&result.storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(endpoint.port);
        std::memcpy(&address->sin_addr, endpoint.address.bytes.data(), 4);
        result.length = sizeof(sockaddr_in);
    }
    return result;
}

int familyNumber(AddressFamily family) {
    return family == AddressFamily::ipv6 ? AF_INET6 : AF_INET;
}

std::uint16_t portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

namespace {

// Families other than IPv4 and IPv6 give nothing, so collectAddresses skips those entries.
std::optional<IpAddress> ipAddressOf(const sockaddr* address) {
    IpAddress result;
    if (address->sa_family == AF_INET6) {
        result.family = AddressFamily::ipv6;
        std::memcpy(result.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr,
                    16);
        return result;
    }
    if (address->sa_family == AF_INET) {
        std::memcpy(result.bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr,
                    4);
        return result;
    }
    return std::nullopt;
}

} // namespace

LookupResult collectAddresses(const addrinfo* found) {
    LookupResult result;
    // A linear search keeps only the first occurrence of each address, so the list stays in the
    // system's order; an address returned twice gives one entry.
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        std::optional<IpAddress> address = ipAddressOf(entry->ai_addr);
        if (address && std::find(result.addresses.begin(), result.addresses.end(), *address) ==
                           result.addresses.end())
            result.addresses.push_back(*address);
    }
    // A successful answer with no usable address counts as an unknown name, so callers do not ask
    // again.
    if (result.addresses.empty())
        result.failure = LookupFailure::nameUnknown;
    return result;
}

} // namespace detail

LookupResult lookupHost(const std::string& name) {
    // Winsock must be started before getaddrinfo; on POSIX this object does nothing.
    SocketLibrary library;
    addrinfo hints{};
    // AF_UNSPEC asks for both families; SOCK_STREAM keeps the answers to one socket type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int code = getaddrinfo(name.c_str(), nullptr, &hints, &found); code != 0)
        return {{}, detail::lookupFailureOf(code)};
    LookupResult result = detail::collectAddresses(found);
    freeaddrinfo(found);
    return result;
}

bool IoResult::wouldBlock() const {
    return error == socket_error::wouldBlock;
}

// The source is left with the invalid handle so that only one destructor closes the socket.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(other.handle_), lastError_(other.lastError_) {
    other.handle_ = invalidHandle;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // Any handle this socket held is closed before the other's is taken over.
        close();
        handle_ = other.handle_;
        lastError_ = other.lastError_;
        other.handle_ = invalidHandle;
    }
    return *this;
}

bool TcpSocket::valid() const {
    return handle_ != invalidHandle;
}

WaitResult TcpSocket::waitReadable(std::chrono::milliseconds step) {
    return waitFor(false, step);
}

WaitResult TcpSocket::waitWritable(std::chrono::milliseconds step) {
    return waitFor(true, step);
}

} // namespace platform
