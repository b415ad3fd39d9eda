/*
 * Checks the address helpers. splitAddress breaks an address into protocol, host text, host name,
 * port and request path, or refuses it. refererOf, withSpacesEncoded and decodePercent work on
 * whole texts, and fileNameFromRequestPath picks a file name from a request path. The splitting
 * tests share expectSplit, which compares every field of a table row. The tables trace the edge
 * cases: default ports per scheme, user info dropped from the host, bracketed IPv6 hosts, and
 * escapes that are malformed or that would put separators into a name.
 */
#include "download/http/address.h"
#include "download/http/file_name.h"

#include <gtest/gtest.h>

namespace {

using http::Protocol;

// One expected result of splitAddress: hostText keeps the port as written, while hostName drops it
// along with the brackets of an IPv6 host.
struct SplitCase {
    const char* address;
    Protocol protocol;
    const char* hostText;
    const char* hostName;
    int port;
    const char* path;
};

void expectSplit(const SplitCase& c) {
    SCOPED_TRACE(c.address);
    auto parts = http::splitAddress(c.address);
    // An ASSERT here returns only from this helper, so the caller's loop still checks the later
    // rows.
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->protocol, c.protocol);
    EXPECT_EQ(parts->hostText, c.hostText);
    EXPECT_EQ(parts->hostName, c.hostName);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(parts->requestPath, c.path);
}

// Default ports follow the scheme: 80 for http, 443 for https, 21 for ftp and 1755 for mms and
// mmst, and a port in the address overrides them. Scheme case is ignored, host case and query are
// kept, user info before '@' is dropped, and spaces in the path stay unencoded.
TEST(AddressSplitting, RecognisesSchemesAndPorts) {
    const SplitCase cases[] = {
        {"http://example.com/a/b.mp4",       Protocol::http,  "example.com",   "example.com",   80,
         "/a/b.mp4"                                                                                                 },
        {"HTTP://Example.COM/Video.MP4?x=1", Protocol::http,  "Example.COM",   "Example.COM",   80,
         "/Video.MP4?x=1"                                                                                           },
        {"http://host:8080/",                Protocol::http,  "host:8080",     "host",          8080, "/"           },
        {"http://10.0.0.1:81/f",             Protocol::http,  "10.0.0.1:81",   "10.0.0.1",      81,   "/f"          },
        {"http://user:pw@host/f",            Protocol::http,  "host",          "host",          80,   "/f"          },
        {"http://user@host:99/f",            Protocol::http,  "host:99",       "host",          99,   "/f"          },
        {"ftp://files.example/pub/x",        Protocol::ftp,   "files.example", "files.example", 21,
         "/pub/x"                                                                                                   },
        {"mms://media/s",                    Protocol::mms,   "media",         "media",         1755, "/s"          },
        {"MMST://media/s",                   Protocol::mms,   "media",         "media",         1755, "/s"          },
        {"rtsp://cam:8554/live",             Protocol::rtsp,  "cam:8554",      "cam",           8554, "/live"       },
        {"http://h/a b/c d.mp4",             Protocol::http,  "h",             "h",             80,   "/a b/c d.mp4"},
        {"https://host/x",                   Protocol::https, "host",          "host",          443,  "/x"          },
        {"HTTPS://host:8443/x",              Protocol::https, "host:8443",     "host",          8443, "/x"          },
    };
    for (const SplitCase& c : cases)
        expectSplit(c);
}

TEST(AddressSplitting, RefusesAddressesWithoutUsableHost) {
    // Refused: a missing or unknown scheme, no path after the host, an empty host, and a port that
    // is empty, zero, above 65535 or not all digits; https needs a path just as http does.
    for (const char* address :
         {"", "http://", "http://host", "http:///path", "https://host", "https://host:0/x",
          "httpss://host/x", "file:///c/x", "host/x", "http://host:/x", "http://host:0/x",
          "http://host:70000/x", "http://host:8o/x", "http://:80/x", "gopher://host/x"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(http::splitAddress(address).has_value());
    }
}

// The brackets stay in hostText but not in hostName, and an IPv4 tail inside the brackets is
// accepted.
TEST(AddressSplitting, TakesBracketedIpv6Hosts) {
    const SplitCase cases[] = {
        {"http://[::1]:8080/v.mp4",     Protocol::http, "[::1]:8080",        "::1",             8080, "/v.mp4"},
        {"http://[::1]/v.mp4",          Protocol::http, "[::1]",             "::1",             80,   "/v.mp4"},
        {"http://[2001:DB8::7]:81/a?b", Protocol::http, "[2001:DB8::7]:81",  "2001:DB8::7",     81,
         "/a?b"                                                                                               },
        {"http://[::ffff:10.0.0.1]/x",  Protocol::http, "[::ffff:10.0.0.1]", "::ffff:10.0.0.1", 80,
         "/x"                                                                                                 },
        {"http://u:p@[::1]:9/x",        Protocol::http, "[::1]:9",           "::1",             9,    "/x"    },
    };
    for (const SplitCase& c : cases)
        expectSplit(c);
}

TEST(AddressSplitting, RefusesMalformedBrackets) {
    // Refused: unclosed or doubled brackets, text after ']' other than a port, an IPv4 address or
    // a name inside brackets, a zone suffix, an empty pair, two ports, and an IPv6 host without
    // brackets.
    for (const char* address :
         {"http://[::1/x", "http://::1/x", "http://[::1]x/x", "http://[::1]:/x", "http://[::1]:0/x",
          "http://[::1]:65536/x", "http://[]/x", "http://[1.2.3.4]/x", "http://[::1%25eth0]/x",
          "http://[::1]]/x", "http://[[::1]]/x", "http://host]/x", "http://ho[st/x",
          "http://[host]/x", "http://[::1]:80:80/x", "http://[:::]/x"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(http::splitAddress(address).has_value());
    }
}

// The referer is everything before the last '/', so a trailing slash drops only that slash, and a
// file at the root leaves just scheme and host.
TEST(AddressTexts, RefererIsTheAddressBeforeItsLastSlash) {
    EXPECT_EQ(http::refererOf("http://h/a/b.mp4"), "http://h/a");
    EXPECT_EQ(http::refererOf("http://h/b.mp4"), "http://h");
    EXPECT_EQ(http::refererOf("http://h/a/"), "http://h/a");
}

TEST(AddressTexts, SpacesBecomePercentTwenty) {
    // Each space becomes its own %20, so two spaces give two escapes.
    EXPECT_EQ(http::withSpacesEncoded("/a b/c  d.mp4"), "/a%20b/c%20%20d.mp4");
    EXPECT_EQ(http::withSpacesEncoded("/plain"), "/plain");
}

// '+' decodes to a space, hex digits may be either case, and a '%' without two hex digits after it
// stays as text, so '%%41' keeps the first '%' and decodes the next escape; %00 gives a real NUL
// byte, which is why out is a std::string.
TEST(AddressTexts, DecodingKeepsMalformedEscapes) {
    struct Case {
        const char* in;
        std::string out;
        // clang-format 14 crashes aligning this table.
        // clang-format off
    } cases[] = {
        {"a%20b", "a b"},   {"%e4%B8%ad", "\xE4\xB8\xAD"},
        {"a+b", "a b"},     {"100%", "100%"},
        {"100%2", "100%2"}, {"%zz%4", "%zz%4"},
        {"%%41", "%A"},     {"%00x", std::string("\0x", 2)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(http::decodePercent(c.in), c.out);
    }
}

// The name is the decoded last segment with the '?' dropped but the query kept; an empty segment,
// or one that decodes to '..', falls back to download, and decoded slashes or backslashes cut the
// segment so only the part after them is left.
TEST(FileNameFromAddress, IsTheDecodedLastSegment) {
    struct Case {
        const char* path;
        std::string name;
    } cases[] = {
        {"/a/b/clip.mp4",         "clip.mp4"    },
        {"/dir/my%20clip.mp4",    "my clip.mp4" },
        {"/dir/my clip.mp4",      "my clip.mp4" },
        {"/v%E4.mp4",             "v\xE4.mp4"   },
        {"/a+b.mp4",              "a b.mp4"     },
        {"/a/b.mp4?x=1&y=2",      "b.mp4x=1&y=2"},
        {"/dir/",                 "download"    },
        {"/",                     "download"    },
        {"/x/%2e%2e",             "download"    },
        {"/x/..%2F..%2Fevil.exe", "evil.exe"    },
        {"/x/..%5C..%5Cevil.exe", "evil.exe"    },
        {"/x/%",                  "%"           },
        {"/x/a%2",                "a%2"         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(http::fileNameFromRequestPath(c.path), c.name);
    }
    // %E4 becomes one raw byte, not a converted character, so 'v', that byte and '.mp4' make six
    // bytes.
    EXPECT_EQ(http::fileNameFromRequestPath("/v%E4.mp4").size(), 6u);
}

TEST(FileNameFromAddress, HandlesVeryLongPaths) {
    std::string path = "/" + std::string(5000, 'a') + "/" + std::string(3000, 'b') + ".mp4";
    // Only the 3000-character last segment comes back, not the 5000-character directory.
    EXPECT_EQ(http::fileNameFromRequestPath(path), std::string(3000, 'b') + ".mp4");
    std::string escapes;
    for (int i = 0; i < 3000; ++i)
        escapes += "%4";
    // 3000 incomplete '%4' escapes are all kept as text, the malformed-escape rule at length.
    EXPECT_EQ(http::fileNameFromRequestPath("/" + escapes), escapes);
}

} // namespace
