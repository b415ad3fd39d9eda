#pragma once
// Socket errors are numbered as Windows Sockets numbers them on every system, so that one
// table of texts serves both builds.

namespace platform::socket_error {

inline constexpr int interrupted = 10004;        // WSAEINTR
inline constexpr int badAddress = 10014;         // WSAEFAULT
inline constexpr int invalidArgument = 10022;    // WSAEINVAL
inline constexpr int wouldBlock = 10035;         // WSAEWOULDBLOCK
inline constexpr int inProgress = 10036;         // WSAEINPROGRESS
inline constexpr int alreadyInProgress = 10037;  // WSAEALREADY
inline constexpr int notSocket = 10038;          // WSAENOTSOCK
inline constexpr int messageTooLong = 10040;     // WSAEMSGSIZE
inline constexpr int notSupported = 10045;       // WSAEOPNOTSUPP
inline constexpr int addressInUse = 10048;       // WSAEADDRINUSE
inline constexpr int networkDown = 10050;        // WSAENETDOWN
inline constexpr int networkUnreachable = 10051; // WSAENETUNREACH
inline constexpr int networkReset = 10052;       // WSAENETRESET
inline constexpr int connectionAborted = 10053;  // WSAECONNABORTED
inline constexpr int connectionReset = 10054;    // WSAECONNRESET
inline constexpr int noBuffers = 10055;          // WSAENOBUFS
inline constexpr int alreadyConnected = 10056;   // WSAEISCONN
inline constexpr int notConnected = 10057;       // WSAENOTCONN
inline constexpr int shutDown = 10058;           // WSAESHUTDOWN
inline constexpr int timedOut = 10060;           // WSAETIMEDOUT
inline constexpr int connectionRefused = 10061;  // WSAECONNREFUSED
inline constexpr int hostUnreachable = 10065;    // WSAEHOSTUNREACH
inline constexpr int notInitialised = 10093;     // WSANOTINITIALISED

} // namespace platform::socket_error
