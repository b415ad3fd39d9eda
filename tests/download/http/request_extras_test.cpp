/*
 * Checks the header lines a user adds to requests. parseHeaderLine sorts a raw line into a field
 * or a HeaderFault. withHeaderFields merges accepted fields into a request the engine has already
 * built, and fieldsFor picks which fields may go to a given scheme, host and port. A line is
 * refused for a line break or NUL, a missing colon, a name with blanks, tabs or separators,
 * control bytes in the value, or a name the engine writes itself.
 */
#include "download/http/request_extras.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using http::HeaderFault;
using http::HeaderField;

// Names the engine knows come back in their usual capitalization, and values lose the surrounding
// blanks while a colon inside them stays. Engine-owned names are refused in any case. The NUL row
// passes an explicit length because a plain C string would end before that byte.
TEST(RequestExtras, HeaderLinesAreCheckedBeforeAnythingIsSent) {
    // name and value default to empty so refused rows can leave them out.
    struct Case {
        std::string line;
        HeaderFault fault;
        const char* name = "";
        const char* value = "";
    } cases[] = {
        {"X-Token: abc",            HeaderFault::none,                      "X-Token", "abc"},
        {"X-Token:abc  ",                    HeaderFault::none,                                                          "X-Token", "abc"},
        {"X-Empty:",HeaderFault::none,"X-Empty", ""},
        {"user-agent: Player/2",                         HeaderFault::none,                                                      "User-Agent", "Player/2"},
        {"REFERER: https://v.example/",                HeaderFault::none,                                                                                            "Referer", "https://v.example/"},
        {"cookie: a=1",    HeaderFault::none, "Cookie", "a=1"},
        {"authorization: Bearer t",               HeaderFault::none,                                                     "Authorization", "Bearer t"},
        {"X-Time: 12:30",HeaderFault::none,"X-Time", "12:30"},
        {"X-A: 1\r\nX-B: 2",                         HeaderFault::lineBreak                                                  },
        {"X-A: 1\nHost: evil",                 HeaderFault::lineBreak                                                 },
        {"X-A: 1\r", HeaderFault::lineBreak       },
        {std::string("X-A: 1\0",               7),                                                     HeaderFault::lineBreak},
        {"X-A 1",                HeaderFault::noColon                                                                                                                   },
        {": 1",                         HeaderFault::badName                                             },
        {"X A: 1",                         HeaderFault::badName},
        {"X-A\t: 1",                         HeaderFault::badName    },
        {"X(A): 1",                         HeaderFault::badName                                  },
        {"X-A: 1\x01",   HeaderFault::badValue},
        {"X-A: 1\x7f",HeaderFault::badValue},
        {"Host: other.example",HeaderFault::engineOwned},
        {"range: bytes=0-",HeaderFault::engineOwned                         },
        {"If-Range: \"e\"",HeaderFault::engineOwned              },
        {"Connection: keep-alive",HeaderFault::engineOwned},
        {"Content-Length: 5",  HeaderFault::engineOwned                                                   },
        {"Transfer-Encoding: chunked",               HeaderFault::engineOwned                                                                                                                                            },
        {"Proxy-Authorization: Basic eA==",                     HeaderFault::engineOwned                                                                                     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const http::ParsedHeader parsed = http::parseHeaderLine(c.line);
        EXPECT_EQ(parsed.fault, c.fault);
        // A refused line has no field to compare; the fault alone is the result.
        if (c.fault != HeaderFault::none)
            continue;
        EXPECT_EQ(parsed.field.name, c.name);
        EXPECT_EQ(parsed.field.value, c.value);
    }
}

// A request as the engine writes it for a direct connection, ending in a single blank line.
const std::string direct = "GET /a.mp4 HTTP/1.1\r\n"
                           "Host: v.example\r\n"
                           "Accept: */*\r\n"
                           "Referer: http://v.example\r\n"
                           "User-Agent: Old\r\n"
                           "Cookie: s=1\r\n"
                           "Range: bytes=5-\r\n"
                           "Pragma: no-cache\r\n"
                           "Cache-Control: no-cache\r\n"
                           "Connection: close\r\n\r\n";

// A user field whose name the request already has replaces that line where it stands. New names
// are appended in the given order before the closing blank line, and an empty list returns the
// request unchanged.
TEST(RequestExtras, UserLinesReplaceTheEnginesInPlaceAndTheRestComeLast) {
    const std::vector<HeaderField> fields = {
        {"X-Token",    "t"       },
        {"User-Agent", "Player/2"},
        {"Cookie",     "a=1"     },
        {"X-Two",      "2"       }
    };
    EXPECT_EQ(http::withHeaderFields(direct, fields), "GET /a.mp4 HTTP/1.1\r\n"
                                                      "Host: v.example\r\n"
                                                      "Accept: */*\r\n"
                                                      "Referer: http://v.example\r\n"
                                                      "User-Agent: Player/2\r\n"
                                                      "Cookie: a=1\r\n"
                                                      "Range: bytes=5-\r\n"
                                                      "Pragma: no-cache\r\n"
                                                      "Cache-Control: no-cache\r\n"
                                                      "Connection: close\r\n"
                                                      "X-Token: t\r\n"
                                                      "X-Two: 2\r\n\r\n");
    EXPECT_EQ(http::withHeaderFields(direct, {}), direct);
}

// The proxy form ends with an extra CRLF after the blank line. The added line goes before the
// first blank line, and every closing byte after it is kept.
TEST(RequestExtras, ProxyRequestKeepsItsClosingBytes) {
    const std::string viaProxy = "GET http://v.example/a HTTP/1.1\r\n"
                                 "Host: v.example\r\n"
                                 "User-Agent: Old\r\n"
                                 "Proxy-Connection: Keep-Alive\r\n\r\n\r\n";
    EXPECT_EQ(http::withHeaderFields(viaProxy,
                                     {
                                         {"Referer", "http://p.example/"}
    }),
              "GET http://v.example/a HTTP/1.1\r\n"
              "Host: v.example\r\n"
              "User-Agent: Old\r\n"
              "Proxy-Connection: Keep-Alive\r\n"
              "Referer: http://p.example/\r\n\r\n\r\n");
}

// Authorization belongs to the scheme, host and port it was written for, a Cookie line to
// its host; the other lines follow the download anywhere.
TEST(RequestExtras, LoginAndCookieLinesStayWithTheirHost) {
    const std::vector<HeaderField> fields = {
        {"Authorization", "Bearer t" },
        {"Cookie",        "a=1"      },
        {"Referer",       "http://r/"}
    };
    // The fields were written for https, v.example and port 443.
    const http::HeaderOrigin origin{http::Protocol::https, "v.example", 443};
    struct Case {
        http::Protocol protocol;
        const char* host;
        std::uint16_t port;
        std::size_t count;
    } cases[] = {
        {http::Protocol::https, "v.example",     443,  3},
        {http::Protocol::https, "V.Example",     443,  3},
        {http::Protocol::http,  "v.example",     80,   2},
        {http::Protocol::https, "v.example",     8443, 2},
        {http::Protocol::https, "cdn.v.example", 443,  1},
        {http::Protocol::https, "127.0.0.1",     443,  1},
    };
    // count shows which fields survive. The host compares in any case, and a different scheme or
    // port drops Authorization. A different host, even a subdomain or an address, drops the Cookie
    // too. Referer is kept in every row and always comes last.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        const auto chosen = http::fieldsFor(fields, origin, c.protocol, c.host, c.port);
        ASSERT_EQ(chosen.size(), c.count);
        EXPECT_EQ(chosen.back().name, "Referer");
    }
}

} // namespace
