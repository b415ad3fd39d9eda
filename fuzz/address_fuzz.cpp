// Splitting an address into scheme, host, port and path, and the texts made from it.
// Input: the address.
//
// Properties: an address splits exactly when a known scheme (any case), a host text and a
// '/' are there and the host text names a host and a usable port (an IPv6 address in
// brackets, or a host without brackets); the parts put together give the address back;
// the host name holds no login part and no port (an IPv6 one is the address between the
// brackets); the Referer is the address up to its last '/'; spaces encoded leave no space.

#include "download/http/address.h"
#include "fuzz_support.h"
#include "platform/ip_address.h"

#include <algorithm>
#include <array>

namespace {

using fuzzing::require;

struct KnownScheme {
    std::string_view prefix;
    std::uint16_t port;
};
constexpr std::array<KnownScheme, 6> knownSchemes{
    {{"http://", 80},
     {"https://", 443},
     {"ftp://", 21},
     {"mms://", 1755},
     {"mmst://", 1755},
     {"rtsp://", 554}}
};

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// The port a host text names after its login part, 0 when unusable; defaultPort without one.
std::uint16_t portOf(std::string_view host, std::uint16_t defaultPort) {
    std::size_t colon = host.find(':');
    if (colon == std::string_view::npos)
        return defaultPort;
    std::string_view digits = host.substr(colon + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    unsigned long value = 0;
    for (char digit : digits)
        value = std::min(value * 10 + static_cast<unsigned long>(digit - '0'), 65536UL);
    return value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

// What the host text after its login part should give: the host name and the port, or
// nothing when it is unusable.
std::optional<std::pair<std::string_view, std::uint16_t>> hostAndPortOf(std::string_view host,
                                                                        std::uint16_t defaultPort) {
    std::string_view name;
    std::uint16_t port = 0;
    if (host.starts_with('[')) {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos ||
            !platform::parseIpv6Address(host.substr(1, close - 1)))
            return std::nullopt;
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return std::nullopt;
        name = host.substr(1, close - 1);
        port = portOf(rest, defaultPort);
    } else {
        if (host.find_first_of("[]") != std::string_view::npos)
            return std::nullopt;
        name = host.substr(0, host.find(':'));
        port = portOf(host, defaultPort);
    }
    if (name.empty() || port == 0)
        return std::nullopt;
    return std::pair(name, port);
}

void checkSplit(std::string_view address) {
    std::optional<http::AddressParts> parts = http::splitAddress(address);
    const KnownScheme* scheme = nullptr;
    for (const KnownScheme& known : knownSchemes)
        if (lowered(address.substr(0, known.prefix.size())) == known.prefix)
            scheme = &known;
    bool expected = false;
    std::optional<std::pair<std::string_view, std::uint16_t>> host;
    if (scheme) {
        std::string_view rest = address.substr(scheme->prefix.size());
        std::size_t slash = rest.find('/');
        std::string_view hostText = rest.substr(0, slash);
        if (std::size_t at = hostText.rfind('@'); at != std::string_view::npos)
            hostText.remove_prefix(at + 1);
        host = hostAndPortOf(hostText, scheme->port);
        expected = slash != std::string_view::npos && slash > 0 && host;
    }
    require(parts.has_value() == expected, "an address splits exactly when it names a host",
            address);
    if (!parts)
        return;
    const std::string login = parts->login ? *parts->login + "@" : std::string();
    require(std::string(address.substr(0, scheme->prefix.size())) + login + parts->hostText +
                    parts->requestPath ==
                address,
            "the parts give the address back", address);
    require(parts->hostText.find('@') == std::string::npos,
            "the host text, sent as Host, holds no login", address);
    require(parts->requestPath.starts_with('/') && parts->hostText.find('/') == std::string::npos,
            "the path starts at the first '/'", address);
    require(parts->hostName == host->first && parts->port == host->second &&
                parts->hostName.find('@') == std::string::npos,
            "the host name holds no login and no port", address);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view address = fuzzing::bytesOf(data, size);
    checkSplit(address);

    std::string referer = http::refererOf(address);
    std::size_t slash = address.rfind('/');
    require(referer == (slash == std::string_view::npos ? address : address.substr(0, slash)),
            "the referer is the address up to its last '/'", address);

    std::string encoded = http::withSpacesEncoded(address);
    std::size_t spaces = std::count(address.begin(), address.end(), ' ');
    require(encoded.find(' ') == std::string::npos && encoded.size() == address.size() + 2 * spaces,
            "every space becomes %20", address);
    return 0;
}
