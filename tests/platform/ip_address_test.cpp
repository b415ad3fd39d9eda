/*
 * Checks the platform's address text handling: dotted IPv4 parsing and printing, IPv6 parsing of
 * every accepted form with its shortest written form, refusal of malformed text, and endpoint text
 * with ports. Each table loop uses SCOPED_TRACE so a failure names the input that caused it, and
 * expected IPv6 addresses are built by bytesOf from 16-bit groups so the tables read like the text
 * they test.
 */
#include "platform/ip_address.h"

#include <gtest/gtest.h>

namespace {

using platform::IpAddress;

// Writes each 16-bit group high byte first, so {0xfe80} gives fe 80 followed by fourteen zero
// bytes; groups not given stay zero, and at most eight fit the sixteen bytes.
std::array<std::uint8_t, 16> bytesOf(std::initializer_list<std::uint16_t> groups) {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t i = 0;
    for (std::uint16_t group : groups) {
        bytes[i++] = static_cast<std::uint8_t>(group >> 8);
        bytes[i++] = static_cast<std::uint8_t>(group & 0xFF);
    }
    return bytes;
}

TEST(DottedAddress, ParsesFourPartsOnly) {
    EXPECT_EQ(platform::parseDottedAddress("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(platform::parseDottedAddress("255.255.255.255"), 0xFFFFFFFFu);
    // Leading zeros are read as decimal, not octal: 010 gives 10, so the result is 0x0A010009.
    EXPECT_EQ(platform::parseDottedAddress("010.001.0.9"), 0x0A010009u);
    // The refused inputs cover too few and too many parts, parts over 255 or of four digits, an
    // empty part, letters, a space on either side, a sign and a host name.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.1000", "a.b.c.d",
                            "1..2.3", "1.2.3.4 ", " 1.2.3.4", "localhost", "1.2.3.-4"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(platform::parseDottedAddress(bad));
    }
    // The highest byte is written first: 0xC0A80102 reads 192, 168, 1, 2.
    EXPECT_EQ(platform::dottedText(0xC0A80102u), "192.168.1.2");
}

// The table fixes the writing rules: lowercase hex without leading zeros, the longest zero run
// shortened to '::' with the first run winning a tie (1:0:0:2:0:0:3:4), a lone zero group written
// out, and a dotted tail kept only after ::ffff:.
TEST(Ipv6Address, ParsesEveryStandardFormAndWritesTheShortest) {
    struct Case {
        const char* text;
        std::array<std::uint8_t, 16> bytes;
        const char* shortest;
    } cases[] = {
        {"::1",                       bytesOf({0, 0, 0, 0, 0, 0, 0, 1}),                        "::1"                },
        {"::",                        bytesOf({}),                                              "::"                 },
        {"0:0:0:0:0:0:0:1",           bytesOf({0, 0, 0, 0, 0, 0, 0, 1}),                        "::1"                },
        {"2001:DB8::8:800:200C:417A", bytesOf({0x2001, 0xdb8, 0, 0, 8, 0x800, 0x200c, 0x417a}),
         "2001:db8::8:800:200c:417a"                                                                                 },
        {"fe80::",                    bytesOf({0xfe80}),                                        "fe80::"             },
        {"1:0:0:2:0:0:0:3",           bytesOf({1, 0, 0, 2, 0, 0, 0, 3}),                        "1:0:0:2::3"         },
        {"1:0:0:2:0:0:3:4",           bytesOf({1, 0, 0, 2, 0, 0, 3, 4}),                        "1::2:0:0:3:4"       },
        {"1:2:3:4:5:6:7:0",           bytesOf({1, 2, 3, 4, 5, 6, 7, 0}),                        "1:2:3:4:5:6:7:0"    },
        {"1::2:3:4:5:6:7",            bytesOf({1, 0, 2, 3, 4, 5, 6, 7}),                        "1:0:2:3:4:5:6:7"    },
        {"0001:0002::00ff",           bytesOf({1, 2, 0, 0, 0, 0, 0, 0xff}),                     "1:2::ff"            },
        {"::ffff:192.0.2.1",          bytesOf({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x201}),          "::ffff:192.0.2.1"   },
        {"64:ff9b::10.0.0.1",         bytesOf({0x64, 0xff9b, 0, 0, 0, 0, 0x0a00, 1}),           "64:ff9b::a00:1"     },
        {"1:2:3:4:5:6:1.2.3.4",       bytesOf({1, 2, 3, 4, 5, 6, 0x102, 0x304}),                "1:2:3:4:5:6:102:304"},
    };
    // Each case must parse to the given bytes, write back in its shortest form, and give the same
    // result through parseIpAddress, which takes either family.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<IpAddress> parsed = platform::parseIpv6Address(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, IpAddress::ipv6(c.bytes));
        EXPECT_EQ(platform::addressText(*parsed), c.shortest);
        EXPECT_EQ(platform::parseIpAddress(c.text), parsed);
    }
}

// Refused forms include two '::', a lone colon at either end, brackets, a zone suffix, spaces,
// five-digit groups, a dotted tail that is not last or would make more than eight groups, and a
// dotted part over 255.
TEST(Ipv6Address, RefusesEverythingElse) {
    for (const char* bad : {"",
                            ":",
                            ":::",
                            "1:2:3:4:5:6:7",
                            "1:2:3:4:5:6:7:8:9",
                            "1::2::3",
                            ":1::",
                            "1::2:",
                            "12345::",
                            "g::1",
                            "::1 ",
                            " ::1",
                            "[::1]",
                            "::1%eth0",
                            "1:2:3:4:5:6:7:8::",
                            "::1.2.3",
                            "1.2.3.4::",
                            "::1.2.3.4:5",
                            "1:2:3:4:5:6:7:1.2.3.4",
                            "::256.1.1.1",
                            "1:2:3:4:5:6:7:8:1.2.3.4",
                            "-1::",
                            "localhost"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(platform::parseIpv6Address(bad));
    }
}

// Only IPv6 hosts get brackets, alone and with a port, so the colon before the port cannot be read
// as part of the address.
TEST(IpAddress, TextsWithPortsBracketIpv6) {
    EXPECT_EQ(platform::endpointText({IpAddress::ipv4Loopback(), 8080}), "127.0.0.1:8080");
    EXPECT_EQ(platform::endpointText({IpAddress::ipv6Loopback(), 8080}), "[::1]:8080");
    EXPECT_EQ(platform::hostForPort(IpAddress::ipv4(0x0A000001)), "10.0.0.1");
    EXPECT_EQ(platform::hostForPort(IpAddress::ipv6Loopback()), "[::1]");
    EXPECT_EQ(platform::parseIpAddress("10.0.0.1"), IpAddress::ipv4(0x0A000001));
    // Equality includes the family: an IPv4 address and an IPv6 address holding the same bytes
    // compare unequal.
    EXPECT_NE(IpAddress::ipv4(1), IpAddress::ipv6(IpAddress::ipv4(1).bytes));
}

} // namespace
