#pragma once
// The TLS handshake of an https connection that is already open, in wait steps, and what
// each way it can end means for retrying.

#include "platform/byte_stream.h"
#include "platform/tls.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace http {

enum class HandshakeEnd {
    secured,
    rejected, // the server's certificate did not pass: no front end tries that server again
    refused,  // a refusal by the server: the same on every try
    failed,   // a cut connection or silence: another try may succeed
    stopped,
};

struct HandshakeOutcome {
    HandshakeEnd end = HandshakeEnd::failed;
    std::string message;  // the error log line unless secured or stopped
    bool resumed = false; // secured by resuming an earlier connection's session
};

struct HandshakeLimits {
    std::chrono::milliseconds timeout; // for the whole handshake
    std::chrono::milliseconds step;    // each wait on the socket
};

// The name a certificate must hold for hostName, and the one sent as SNI: a fully
// qualified name written with its final dot ("a.example.test.") names the same host as
// without it, and certificates and SNI never carry that dot. Only one dot goes: "a.." stays
// as it is and fails.
[[nodiscard]] std::string certificateName(std::string_view hostName);

// Shakes hands with hostName (see certificateName) over stream's socket; on success every later byte of stream
// goes through TLS. stopRequested is asked between steps.
HandshakeOutcome shakeHands(platform::TlsContext& context, const std::string& hostName,
                            platform::ByteStream& stream, HandshakeLimits limits,
                            const std::function<bool()>& stopRequested);

// The log line for a failed handshake.
std::string handshakeFailureText(const platform::TlsFailure& failure);

} // namespace http
