/*
 * Parses and prints IPv4 and IPv6 addresses. IPv6 text is split at its single "::" into a head and
 * a tail of 16-bit groups, which fromGroups places at the two ends of the 16 bytes with zeros
 * between. Printing reads the groups back, writes the first longest zero run as "::" and shows a
 * mapped IPv4 address in dotted form.
 */
#include "platform/ip_address.h"

#include "text/hex_digit.h"

#include <charconv>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t ipv6Groups = 8;

std::optional<std::uint16_t> parseGroup(std::string_view text) {
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

// The groups of one side of "::" (or of the whole text without one); the last piece of
// the whole address may be a dotted address, which gives two groups.
std::optional<std::vector<std::uint16_t>> parseGroups(std::string_view text, bool endsAddress) {
    std::vector<std::uint16_t> groups;
    if (text.empty())
        return groups;
    for (;;) {
        std::size_t colon = text.find(':');
        std::string_view piece = text.substr(0, colon);
        bool last = colon == std::string_view::npos;
        // A dot is allowed only in the final piece of the whole address; on the head side of "::"
        // such a piece is handed to parseGroup as hexadecimal.
        if (last && endsAddress && piece.find('.') != std::string_view::npos) {
            std::optional<std::uint32_t> dotted = parseDottedAddress(piece);
            if (!dotted)
                return std::nullopt;
            groups.push_back(static_cast<std::uint16_t>(*dotted >> 16));
            groups.push_back(static_cast<std::uint16_t>(*dotted & 0xFFFF));
            return groups;
        }
        std::optional<std::uint16_t> group = parseGroup(piece);
        if (!group)
            return std::nullopt;
        groups.push_back(*group);
        if (last)
            return groups;
        text.remove_prefix(colon + 1);
    }
}

IpAddress fromGroups(const std::vector<std::uint16_t>& head,
                     const std::vector<std::uint16_t>& tail) {
    std::array<std::uint8_t, 16> bytes{};
    auto put = [&bytes](std::size_t index, std::uint16_t group) {
        bytes[index * 2] = static_cast<std::uint8_t>(group >> 8);
        bytes[index * 2 + 1] = static_cast<std::uint8_t>(group & 0xFF);
    };
    for (std::size_t i = 0; i < head.size(); ++i)
        put(i, head[i]);
    // The tail is right-aligned: head {1} and tail {2} put 1 in group 0 and 2 in group 7, leaving
    // groups 1 to 6 zero.
    for (std::size_t i = 0; i < tail.size(); ++i)
        put(ipv6Groups - tail.size() + i, tail[i]);
    return IpAddress::ipv6(bytes);
}

std::uint16_t groupAt(const IpAddress& address, std::size_t index) {
    return static_cast<std::uint16_t>(address.bytes[index * 2] << 8 | address.bytes[index * 2 + 1]);
}

// The first longest run of at least two zero groups, as [start, start + length).
std::pair<std::size_t, std::size_t> longestZeroRun(const IpAddress& address) {
    std::size_t bestStart = 0, bestLength = 0;
    for (std::size_t i = 0; i < ipv6Groups;) {
        std::size_t length = 0;
        while (i + length < ipv6Groups && groupAt(address, i + length) == 0)
            ++length;
        // Only a strictly longer run replaces the best, so of two equal runs the first wins; a
        // single zero group stays written as "0".
        if (length > bestLength) {
            bestStart = i;
            bestLength = length;
        }
        // Jumping past the run starts the next search after it; a non-zero group advances by one.
        i += length == 0 ? 1 : length;
    }
    if (bestLength < 2)
        return {0, 0};
    return {bestStart, bestLength};
}

bool isMappedIpv4(const IpAddress& address) {
    // Bytes 0–9 zero and bytes 10–11 0xFF form the ::ffff:a.b.c.d prefix.
    for (std::size_t i = 0; i < 10; ++i)
        if (address.bytes[i] != 0)
            return false;
    return address.bytes[10] == 0xFF && address.bytes[11] == 0xFF;
}

std::string hexText(std::uint16_t group) {
    char digits[4];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, group, 16);
    return std::string(digits, end);
}

std::string ipv6Text(const IpAddress& address) {
    if (isMappedIpv4(address))
        return "::ffff:" + dottedText(static_cast<std::uint32_t>(groupAt(address, 6)) << 16 |
                                      groupAt(address, 7));
    auto [runStart, runLength] = longestZeroRun(address);
    std::string text;
    for (std::size_t i = 0; i < ipv6Groups; ++i) {
        if (runLength > 0 && i == runStart) {
            text += "::";
            // The loop's own increment then lands just past the run: for 2001:db8:0:0:1:0:0:1 the
            // run is groups 2–3 and the text becomes "2001:db8::1:0:0:1".
            i += runLength - 1;
            continue;
        }
        // No separator follows "::"; an address of all zeros prints as just "::".
        if (!text.empty() && text.back() != ':')
            text += ':';
        text += hexText(groupAt(address, i));
    }
    return text;
}

} // namespace

IpAddress IpAddress::ipv4(std::uint32_t hostOrder) {
    IpAddress address;
    // 0x7F000001 gives the bytes 127, 0, 0, 1; family stays at its default, IPv4.
    for (int i = 0; i < 4; ++i)
        address.bytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(hostOrder >> (24 - 8 * i));
    return address;
}

IpAddress IpAddress::ipv6(const std::array<std::uint8_t, 16>& bytes) {
    IpAddress address;
    address.family = AddressFamily::ipv6;
    address.bytes = bytes;
    return address;
}

IpAddress IpAddress::ipv6Loopback() {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = 1;
    return ipv6(bytes);
}

std::string dottedText(std::uint32_t address) {
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::uint32_t> parseDottedAddress(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        // At most three digits, so leading zeros pass ("010" is 10) and from_chars cannot
        // overflow; values up to 999 are then cut off above 255.
        if (digits < 1 || digits > 3)
            return std::nullopt;
        unsigned value = 0;
        std::from_chars(text.data(), text.data() + digits, value);
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    // Anything after the fourth part, such as a port, rejects the whole text.
    if (!text.empty())
        return std::nullopt;
    return address;
}

std::optional<IpAddress> parseIpv6Address(std::string_view text) {
    std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        auto groups = parseGroups(text, true);
        if (!groups || groups->size() != ipv6Groups)
            return std::nullopt;
        return fromGroups(*groups, {});
    }
    std::string_view after = text.substr(gap + 2);
    // A second "::" would leave the number of zero groups ambiguous and is refused.
    if (after.find("::") != std::string_view::npos)
        return std::nullopt;
    auto head = parseGroups(text.substr(0, gap), false);
    auto tail = parseGroups(after, true);
    // With eight or more explicit groups "::" would stand for no group, so such text is refused;
    // "1::" has an empty tail and fills groups 1–7 with zeros.
    if (!head || !tail || head->size() + tail->size() >= ipv6Groups)
        return std::nullopt;
    return fromGroups(*head, *tail);
}

std::optional<IpAddress> parseIpAddress(std::string_view text) {
    // Dotted text is tried first; it accepts only digits and dots, so no text with ':' is taken as
    // IPv4.
    if (std::optional<std::uint32_t> dotted = parseDottedAddress(text))
        return IpAddress::ipv4(*dotted);
    return parseIpv6Address(text);
}

std::string addressText(const IpAddress& address) {
    if (address.family == AddressFamily::ipv6)
        return ipv6Text(address);
    return dottedText(static_cast<std::uint32_t>(address.bytes[0]) << 24 |
                      static_cast<std::uint32_t>(address.bytes[1]) << 16 |
                      static_cast<std::uint32_t>(address.bytes[2]) << 8 | address.bytes[3]);
}

std::string hostForPort(const IpAddress& address) {
    // The brackets keep the colons of the address apart from the one that precedes the port.
    if (address.family == AddressFamily::ipv6)
        return "[" + addressText(address) + "]";
    return addressText(address);
}

std::string endpointText(const Endpoint& endpoint) {
    return hostForPort(endpoint.address) + ":" + std::to_string(endpoint.port);
}

} // namespace platform
