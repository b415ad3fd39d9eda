#pragma once
// Splitting an address into the parts a request needs, and the texts made from them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

enum class Protocol : int {
    http = 1,
    ftp = 2,
    mms = 3, // "mms://" and "mmst://"
    rtsp = 4,
    https = 5,
};

struct AddressParts {
    Protocol protocol = Protocol::http;
    // Between the scheme (and the login part, when one is written) and the first '/'.
    std::string hostText;
    std::string hostName; // the host text without its port (nor IPv6 brackets)
    // "user:password" before the authority's last '@', as written; it never goes into the
    // host text, which a request sends as Host.
    std::optional<std::string> login;
    std::uint16_t port = 0;  // the protocol's own unless the host text names one
    std::string requestPath; // from that '/' to the end, query included
};

// Nothing when the scheme is not recognised (case is ignored), when no '/' follows a host,
// or when the host text names no usable host or port (a bracketed host must be an IPv6
// address: "http://[::1]:8080/").
std::optional<AddressParts> splitAddress(std::string_view address);

// "host:port", an IPv6 host name in brackets.
std::string hostAndPort(std::string_view hostName, std::uint16_t port);

// The address up to, and without, its last '/'.
std::string refererOf(std::string_view address);

// Every space as "%20".
std::string withSpacesEncoded(std::string_view text);

// "%" with two hexadecimal digits becomes that byte and "+" a space; any other "%" stays
// as it is.
std::string decodePercent(std::string_view text);

} // namespace http
