#pragma once
// IPv4 and IPv6 addresses as the sockets take them, and their texts: "a.b.c.d" for IPv4,
// the shortest standard form for IPv6, in brackets wherever a port follows ("[::1]:8080").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class AddressFamily : std::uint8_t { ipv4, ipv6 };

struct IpAddress {
    AddressFamily family = AddressFamily::ipv4;
    std::array<std::uint8_t, 16> bytes{}; // network order; IPv4 uses the first four

    static IpAddress ipv4(std::uint32_t hostOrder);
    static IpAddress ipv6(const std::array<std::uint8_t, 16>& bytes);
    static IpAddress ipv4Loopback() { return ipv4(0x7F000001); }
    static IpAddress ipv6Loopback();
    bool operator==(const IpAddress&) const = default;
};

// An address with a port.
struct Endpoint {
    IpAddress address;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

// "a.b.c.d" for the address alone.
std::string dottedText(std::uint32_t address);

// Four parts of one to three digits, each at most 255; nothing else.
std::optional<std::uint32_t> parseDottedAddress(std::string_view text);

// Eight groups of one to four hexadecimal digits separated by ':', one "::" standing for
// one or more zero groups, the last two groups optionally written as a dotted address. No
// brackets, no zone ("%eth0").
std::optional<IpAddress> parseIpv6Address(std::string_view text);

// A dotted IPv4 address or an IPv6 address as above.
std::optional<IpAddress> parseIpAddress(std::string_view text);

// The dotted text, or the IPv6 text in lower case with the longest run of zero groups as
// "::" (a mapped IPv4 address ends in its dotted form).
std::string addressText(const IpAddress& address);

// The address as it stands before ":port": IPv6 in brackets.
std::string hostForPort(const IpAddress& address);

// "a.b.c.d:port" or "[v6]:port".
std::string endpointText(const Endpoint& endpoint);

} // namespace platform
