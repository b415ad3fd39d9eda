#pragma once
// Why a read or a wait on a connection failed: the engine's own codes, or a Windows Sockets
// error number (also on systems whose socket layer numbers them otherwise).

#include <string_view>

namespace http {

enum class TransferError : int {
    serverClosed = -22,    // the server closed the connection while nothing was waiting
    receiveTimedOut = -10, // silence longer than the receive time-out
    socketNotReady = -9,
    receiveFailed = -8,
    sendFailed = -7,
    waitTimedOut = -6,
    waitFailed = -5,
    noBuffer = -4,
    socketState = -3,
    badPosition = -2,
};

// The log text for an engine code or a socket error number; "未知错误" for any other.
std::string_view transferErrorText(int code);
inline std::string_view transferErrorText(TransferError code) {
    return transferErrorText(static_cast<int>(code));
}

} // namespace http
