/*
 * Splits a download address into protocol, host, login, port and request path, and builds the
 * small texts a request derives from an address. splitAddress tries each scheme of the table in
 * order and cuts the rest at its first '/'. It hands the part before that slash to splitHostText,
 * which removes a login, reads a bracketed IPv6 host or a plain one, and reads or defaults the
 * port. Any failing step makes the whole address unusable.
 */
#include "download/http/address.h"

#include "platform/ip_address.h"
#include "text/ascii_case.h"
#include "text/hex_digit.h"

#include <array>
#include <charconv>

namespace http {

namespace {

struct Scheme {
    std::string_view prefix;
    Protocol protocol;
    std::uint16_t defaultPort;
};

constexpr std::array<Scheme, 6> schemes{
    {
     {"http://", Protocol::http, 80},
     {"https://", Protocol::https, 443},
     {"ftp://", Protocol::ftp, 21},
     {"mms://", Protocol::mms, 1755},
     {"mmst://", Protocol::mms, 1755},
     {"rtsp://", Protocol::rtsp, 554},
     }
};

// The whole text must be a decimal number from 1 to 65535. "8080" gives 8080, while "", "0",
// "70000" and "80x" give nothing.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// A bracketed IPv6 address and what follows it ("" or ":port"); nothing when the brackets
// hold no valid address.
std::optional<std::string_view> splitBracketedHost(std::string_view host, AddressParts& parts) {
    // The first ']' closes the address. "[::1]:8080" gives the host name "::1" and leaves ":8080",
    // while "[::1]x" fails because anything after the bracket must start with ':'.
    std::size_t close = host.find(']');
    if (close == std::string_view::npos || !platform::parseIpv6Address(host.substr(1, close - 1)))
        return std::nullopt;
    parts.hostName = std::string(host.substr(1, close - 1));
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':')
        return std::nullopt;
    return rest;
}

// The host and port follow the last '@' (a login part may precede them), which the host
// text loses. An IPv6 address stands in brackets; a bracket anywhere else makes the host
// unusable.
bool splitHostText(AddressParts& parts, std::uint16_t defaultPort) {
    std::size_t at = parts.hostText.rfind('@');
    if (at != std::string::npos) {
        parts.login = parts.hostText.substr(0, at);
        parts.hostText.erase(0, at + 1);
    }
    std::string_view host = parts.hostText;
    std::string_view portPart;
    if (host.starts_with('[')) {
        std::optional<std::string_view> rest = splitBracketedHost(host, parts);
        if (!rest)
            return false;
        portPart = *rest;
    } else {
        if (host.find_first_of("[]") != std::string_view::npos)
            return false;
        std::size_t colon = host.find(':');
        parts.hostName = std::string(host.substr(0, colon));
        // portPart keeps its leading ':', which is skipped before parsing. A bare trailing ':'
        // therefore leaves an empty number and fails.
        portPart = colon == std::string_view::npos ? std::string_view{} : host.substr(colon);
    }
    parts.port = defaultPort;
    if (!portPart.empty()) {
        std::optional<std::uint16_t> port = parsePort(portPart.substr(1));
        if (!port)
            return false;
        parts.port = *port;
    }
    // A host text such as ":8080" gives an empty host name and is refused.
    return !parts.hostName.empty();
}

} // namespace

std::optional<AddressParts> splitAddress(std::string_view address) {
    for (const Scheme& scheme : schemes) {
        if (!asciiStartsWithIgnoringCase(address, scheme.prefix))
            continue;
        std::string_view rest = address.substr(scheme.prefix.size());
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || slash == 0)
            return std::nullopt;
        AddressParts parts;
        parts.protocol = scheme.protocol;
        parts.hostText = std::string(rest.substr(0, slash));
        parts.requestPath = std::string(rest.substr(slash));
        if (!splitHostText(parts, scheme.defaultPort))
            return std::nullopt;
        return parts;
    }
    return std::nullopt;
}

std::string hostAndPort(std::string_view hostName, std::uint16_t port) {
    // Any ':' in the name marks an IPv6 address. ("::1", 8080) gives "[::1]:8080", and
    // ("example.com", 80) gives "example.com:80".
    bool ipv6 = hostName.find(':') != std::string_view::npos;
    std::string host = ipv6 ? "[" + std::string(hostName) + "]" : std::string(hostName);
    return host + ":" + std::to_string(port);
}

std::string refererOf(std::string_view address) {
    std::size_t slash = address.rfind('/');
    return std::string(slash == std::string_view::npos ? address : address.substr(0, slash));
}

std::string withSpacesEncoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            result += "%20";
        else
            result += c;
    }
    return result;
}

std::string decodePercent(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // "a%2Fb+c" becomes "a/b c". "%zz" stays as written, because both characters after '%' must be
    // hexadecimal digits.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            result += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
                   hexDigitValue(text[i + 2]) >= 0) {
            result +=
                static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace http
