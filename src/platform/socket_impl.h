#pragma once
// What the POSIX and Windows socket code share word for word: converting endpoints to and
// from the system's address structures, and collecting a lookup's answers.

#include "platform/socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif // _WIN32

#include <optional>

namespace platform::detail {

// The system's form of an endpoint, with its length.
struct SocketAddress {
    sockaddr_storage storage{};
    int length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SocketAddress socketAddress(const Endpoint& endpoint);
int familyNumber(AddressFamily family);
std::uint16_t portOf(const sockaddr_storage& address);
// The addresses of a getaddrinfo answer, without repeats; nameUnknown when none is usable.
LookupResult collectAddresses(const addrinfo* found);
// The kind of a getaddrinfo failure code; each system numbers them its own way.
LookupFailure lookupFailureOf(int code);

} // namespace platform::detail
