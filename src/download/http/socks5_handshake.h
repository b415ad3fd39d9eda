#pragma once
// The bytes of a SOCKS5 connection request (RFC 1928) with the user name and password
// method (RFC 1929): what the client sends, and what the proxy's replies say. Pure byte
// work; the exchange sends and reads them.

#include "platform/ip_address.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace http::socks5 {

inline constexpr unsigned char version = 0x05;
inline constexpr unsigned char loginVersion = 0x01;
inline constexpr unsigned char methodNone = 0x00;
inline constexpr unsigned char methodLogin = 0x02;
inline constexpr unsigned char methodNoneAcceptable = 0xFF;
inline constexpr std::size_t fieldLimit = 255; // one length byte

// The methods offered: none, and the login too when there is one.
std::string greeting(bool offerLogin);

inline constexpr std::size_t methodReplySize = 2;

enum class MethodChoice {
    none,
    login,
    noneAcceptable,
    wrongVersion,
    unoffered, // a method the greeting did not offer
};

// The proxy's choice, from exactly methodReplySize bytes.
MethodChoice decodeMethodReply(std::string_view reply, bool loginOffered);

// Version 1, the user name and the password, each behind its length; nothing when either
// is longer than fieldLimit or the user name is empty.
std::optional<std::string> loginRequest(std::string_view user, std::string_view password);

inline constexpr std::size_t loginReplySize = 2;

enum class LoginAnswer { accepted, refused, wrongVersion };

// The login's outcome, from exactly loginReplySize bytes: status 0 accepts it.
LoginAnswer decodeLoginReply(std::string_view reply);

// Whom the proxy is to connect to: an address looked up here, or a name it looks up.
struct Target {
    std::variant<platform::IpAddress, std::string> host;
    std::uint16_t port = 0;
};

// CONNECT to the target; nothing when a name is empty or longer than fieldLimit.
std::optional<std::string> connectRequest(const Target& target);

enum class ReplyFault {
    none,
    incomplete, // more bytes are needed: read up to needed in all
    wrongVersion,
    addressType, // not IPv4, a name or IPv6
    overlong,    // bytes beyond the end the reply gives itself
};

struct ConnectReply {
    ReplyFault fault = ReplyFault::incomplete;
    std::size_t needed = 4; // the reply's whole size as far as the bytes so far tell
    int code = -1;          // REP: 0 when the connection stands
};

// What the reply to the connection request says, from the bytes received so far. The
// reply's size depends on its address type, so a reader reads until the answer is no
// longer incomplete, never more than needed.
ConnectReply decodeConnectReply(std::string_view bytes);

// Why the proxy refused, in the tool's words (RFC 1928, section 6).
std::string_view replyReason(int code);

// Whether a later try could pass: failures of the network or the target, not of the
// proxy's rules or abilities.
bool replyWorthRetrying(int code);

} // namespace http::socks5
