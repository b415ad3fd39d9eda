/*
 * Builds and reads the SOCKS5 messages in their order: greeting, method reply, the optional login
 * request and reply, then the CONNECT request and its reply. Every function here is stateless: the
 * caller sends one message, reads the answer and passes it to the matching decoder before the next
 * step. Only the connect reply varies in size, so decodeConnectReply reports how many bytes it
 * needs for as long as its reply is incomplete.
 */
#include "download/http/socks5_handshake.h"

#include "download/http/proxy_texts.h"

namespace http::socks5 {

namespace {

constexpr unsigned char commandConnect = 0x01;
constexpr unsigned char typeIpv4 = 0x01;
constexpr unsigned char typeName = 0x03;
constexpr unsigned char typeIpv6 = 0x04;
constexpr std::size_t replyStart = 4; // VER REP RSV ATYP

unsigned char byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

// A length byte, then the field. Callers keep the field within fieldLimit, so its length fits in
// that one byte.
void appendField(std::string& bytes, std::string_view field) {
    bytes += static_cast<char>(field.size());
    bytes.append(field);
}

void appendAddress(std::string& bytes, const platform::IpAddress& address) {
    const bool v4 = address.family == platform::AddressFamily::ipv4;
    bytes += static_cast<char>(v4 ? typeIpv4 : typeIpv6);
    for (std::size_t i = 0; i < (v4 ? 4u : 16u); ++i)
        bytes += static_cast<char>(address.bytes[i]);
}

// The reply's whole size by its address type, once its first bytes are known.
std::optional<std::size_t> replySize(std::string_view bytes) {
    constexpr std::size_t portSize = 2;
    // ATYP sits at index 3, so callers pass at least replyStart bytes. An IPv4 reply is 10 bytes
    // in all, an IPv6 reply 22.
    switch (byteAt(bytes, 3)) {
    case typeIpv4:
        return replyStart + 4 + portSize;
    case typeIpv6:
        return replyStart + 16 + portSize;
    case typeName:
        // With only the header known, one more byte is asked for to learn the name's length. A
        // name of 11 bytes then gives 4 + 1 + 11 + 2 = 18.
        if (bytes.size() <= replyStart)
            return replyStart + 1;
        return replyStart + 1 + byteAt(bytes, replyStart) + portSize;
    default:
        return std::nullopt;
    }
}

} // namespace

// With a login this gives 05 02 00 02; without one, 05 01 00.
std::string greeting(bool offerLogin) {
    std::string bytes{static_cast<char>(version)};
    if (offerLogin)
        return bytes + '\x02' + static_cast<char>(methodNone) + static_cast<char>(methodLogin);
    return bytes + '\x01' + static_cast<char>(methodNone);
}

MethodChoice decodeMethodReply(std::string_view reply, bool loginOffered) {
    if (reply.size() != methodReplySize || byteAt(reply, 0) != version)
        return MethodChoice::wrongVersion;
    switch (byteAt(reply, 1)) {
    case methodNone:
        return MethodChoice::none;
    case methodLogin:
        // A login choice when none was offered counts as unoffered, like any method not listed
        // here.
        return loginOffered ? MethodChoice::login : MethodChoice::unoffered;
    case methodNoneAcceptable:
        return MethodChoice::noneAcceptable;
    default:
        return MethodChoice::unoffered;
    }
}

std::optional<std::string> loginRequest(std::string_view user, std::string_view password) {
    // An empty password passes; only the user name must be present.
    if (user.empty() || user.size() > fieldLimit || password.size() > fieldLimit)
        return std::nullopt;
    std::string bytes{static_cast<char>(loginVersion)};
    appendField(bytes, user);
    appendField(bytes, password);
    return bytes;
}

LoginAnswer decodeLoginReply(std::string_view reply) {
    if (reply.size() != loginReplySize || byteAt(reply, 0) != loginVersion)
        return LoginAnswer::wrongVersion;
    return byteAt(reply, 1) == 0 ? LoginAnswer::accepted : LoginAnswer::refused;
}

std::optional<std::string> connectRequest(const Target& target) {
    // VER, CMD and the reserved zero byte.
    std::string bytes{static_cast<char>(version), static_cast<char>(commandConnect), '\0'};
    if (const auto* address = std::get_if<platform::IpAddress>(&target.host)) {
        appendAddress(bytes, *address);
    } else {
        const std::string& name = std::get<std::string>(target.host);
        if (name.empty() || name.size() > fieldLimit)
            return std::nullopt;
        bytes += static_cast<char>(typeName);
        appendField(bytes, name);
    }
    // The port goes high byte first, so 443 becomes 0x01 0xBB.
    bytes += static_cast<char>(target.port >> 8);
    bytes += static_cast<char>(target.port & 0xFF);
    return bytes;
}

ConnectReply decodeConnectReply(std::string_view bytes) {
    ConnectReply reply;
    // The version is checked from the first byte on, so a wrong reply is caught before the header
    // is complete. Empty input stays incomplete, with needed 4.
    if (!bytes.empty() && byteAt(bytes, 0) != version) {
        reply.fault = ReplyFault::wrongVersion;
        return reply;
    }
    if (bytes.size() < replyStart)
        return reply;
    std::optional<std::size_t> size = replySize(bytes);
    if (!size) {
        reply.fault = ReplyFault::addressType;
        return reply;
    }
    reply.needed = *size;
    // While the reply is still short, the fault stays incomplete and needed tells the reader how
    // far to read.
    if (bytes.size() < *size)
        return reply;
    if (bytes.size() > *size) {
        reply.fault = ReplyFault::overlong;
        return reply;
    }
    reply.fault = ReplyFault::none;
    reply.code = byteAt(bytes, 1);
    return reply;
}

std::string_view replyReason(int code) {
    switch (code) {
    case 1:
        return text::socksGeneralFailure;
    case 2:
        return text::socksNotAllowed;
    case 3:
        return text::socksNetworkUnreachable;
    case 4:
        return text::socksHostUnreachable;
    case 5:
        return text::socksConnectionRefused;
    case 6:
        return text::socksTtlExpired;
    case 7:
        return text::socksCommandUnsupported;
    case 8:
        return text::socksAddressTypeUnsupported;
    default:
        return text::socksUnknownReply;
    }
}

// Codes 2, 7 and 8, and unknown codes, are not worth retrying.
bool replyWorthRetrying(int code) {
    return code == 1 || code == 3 || code == 4 || code == 5 || code == 6;
}

} // namespace http::socks5
