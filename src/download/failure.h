#pragma once
// Why a step of a download failed, as a value: what kind of failure, the code the system or
// the server gave (a socket error number, an HTTP status, a port), and a short detail (a
// host name, a reason phrase, a path, or a message the TLS layer composed). The exchange,
// the connection and the task hand it upward; the texts are made from it in one place.

#include <string>
#include <utility>

enum class FailureKind {
    none,
    // The connection
    hostLookupFailed,  // detail: the name
    proxyLookupFailed, // detail: the proxy's name
    connectTimedOut,   // detail: the address, code: the port
    connectFailed,     // detail: the address, code: the port
    sendFailed,        // code: the socket error number, 0 when the wait for room failed
    sendTimedOut,
    serverClosed,    // the server closed the connection while nothing was waiting
    receiveTimedOut, // silence longer than the receive time-out
    waitFailed,      // waiting to receive failed
    socketError,     // code: the socket error number (Windows Sockets numbering)
    // Kinds with a text but no place that reports them today
    socketNotReady,
    receiveFailed,
    sendDataFailed,
    noBuffer,
    socketState,
    badPosition,
    // TLS and proxies
    tlsSetupFailed,      // detail: the whole message
    tlsHandshake,        // detail: the whole message (cut, timed out)
    tlsRefused,          // detail: the whole message
    certificateRejected, // detail: the whole message
    proxyUnusable,       // detail: the whole message
    proxyNeedsLogin,
    proxyRefused,  // detail: the whole message (a refused login, a SOCKS reply)
    tunnelRefused, // code: the proxy's status
    tunnelSentData,
    // The server's reply
    headerTooLong,
    refusedStatus,     // code: the status (400, 403, 404), detail: its reason phrase
    unsupportedStatus, // code: the status
    unsupportedCoding, // detail: the transfer coding
    redirectWithoutLocation,
    tooManyRedirects, // code: the limit
    redirectUnusable,
    serverFileChanged,
    rangeNotKept, // a range reply that does not start where it was asked to
    // The task and its file
    protocolNotSupported,
    sizeUnknown,
    sizeTooLarge,
    partialFileUnusable, // detail: the path
    fileNotCreated,
    writeFailed,
    renameLimitReached,
    userGaveUp,
    // Not a failure of the transfer: the task was told to stop.
    stopped,
};

struct Failure {
    Failure() = default;
    Failure(FailureKind kind, int code = 0, std::string detail = {})
        : kind(kind), code(code), detail(std::move(detail)) {}

    FailureKind kind = FailureKind::none;
    int code = 0;
    std::string detail;

    explicit operator bool() const { return kind != FailureKind::none; }
    friend bool operator==(const Failure&, const Failure&) = default;
};

// A task's failures: the latest of its connections (a retry may still mend it), and the one
// the task ended on: a stop, the failure that ended it, or none when it completed.
struct DownloadFailures {
    Failure last;
    Failure ending;
};

// The window's wording: the log line that tells the failure, byte for byte as the window
// has always logged it. Empty for none, stopped and a failure the window does not log.
std::string failureText(const Failure& failure);

// The reason a person is given when a download ends on the failure (the tool's reason line,
// machine-readable progress): the window's wording, except where that hides what the
// server said (a refusing status is named with its reason phrase).
std::string failureReason(const Failure& failure);
