/*
 * Checks how cookie export files in the tab-separated seven-field format are read and how the
 * loaded cookies are used. parseCookieLine sorts one line into cookie, comment, expired, bad or
 * unusable, and fills a StoredCookie for a cookie. parseCookieFile applies it to a whole text and
 * collects the cookies, the numbers of bad lines, and an unusable flag with its line. A CookieJar
 * takes the parsed cookies and builds the Cookie request line for an origin. All tests share one
 * fixed instant for the expiry checks.
 */
#include "download/http/cookie_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using http::CookieClock;
using http::CookieLine;
using http::StoredCookie;

// With now at 1'800'000'000 seconds, expiry 1700000000 is past, 1800000000 equals now and also
// counts as expired, and 1900000000 is still ahead.
const CookieClock::time_point now = CookieClock::time_point(std::chrono::seconds(1'800'000'000));

// Each line on its own, with what it gives.
TEST(CookieFile, ReadsEachLineByTheFormatsRules) {
    // Fields a row does not give keep their defaults, which only cookie rows are checked against;
    // session means the line had expiry 0 and the cookie carries no expiry.
    struct Case {
        const char* line;
        CookieLine kind;
        const char* domain = "";
        bool hostOnly = true;
        const char* path = "";
        bool secure = false;
        bool session = false;
        const char* name = "";
        const char* value = "";
    } cases[] = {
        {".video.example\tTRUE\t/\tFALSE\t1900000000\tsid\tabc", CookieLine::cookie,
         "video.example", false, "/", false, false, "sid", "abc"},
        {"video.example\tFALSE\t/v\tTRUE\t1900000000\tsid\tabc",                                                 CookieLine::cookie,
         "video.example", true, "/v", true, false, "sid", "abc"},
        {"#HttpOnly_.Video.Example\tTRUE\t/\tFALSE\t0\tk\t",                                                 CookieLine::cookie,                                                                                                     "video.example",
         false, "/", false, true, "k", ""},
        {"127.0.0.1\tTRUE\t/\tfalse\t0\tk\tv=w x",                                                      CookieLine::cookie,                                                          "127.0.0.1", true, "/",
         false, true, "k", "v=w x"},
        {"# Netscape HTTP Cookie File",                                        CookieLine::comment                                                                                            },
        {"",                                                  CookieLine::comment                                                                                                     },
        {"  \t ",                                                 CookieLine::comment                                                                                                         },
        {"video.example\tTRUE\t/\tFALSE\t1700000000\told\tv",CookieLine::expired},
        {"video.example\tTRUE\t/\tFALSE\t1800000000\tnow\tv",                                                   CookieLine::expired                                                                                                      },
        {"video.example\tTRUE\t/\tFALSE\t1900000000\tsid",                                                   CookieLine::bad                                                                                                         },
        {"video.example\tTRUE\t/\tFALSE\t1900000000\tsid\tv\textra",               CookieLine::bad},
        {"video.example TRUE / FALSE 1900000000 sid v",                                                  CookieLine::bad                                                                                                       },
        {"video.example\tyes\t/\tFALSE\t0\tsid\tv",                                                  CookieLine::bad                                                                                                       },
        {"video.example\tTRUE\t/\tmaybe\t0\tsid\tv",                                                      CookieLine::bad                                                                                  },
        {"video.example\tTRUE\t/\tFALSE\tsoon\tsid\tv",                                                      CookieLine::bad                 },
        {"video.example\tTRUE\t/\tFALSE\t-5\tsid\tv",                                                      CookieLine::bad   },
        {"video.example\tTRUE\tv\tFALSE\t0\tsid\tv",                                                      CookieLine::bad},
        {"\tTRUE\t/\tFALSE\t0\tsid\tv",                                                      CookieLine::bad                                                                                                                                   },
        {"video.example\tTRUE\t/\tFALSE\t0\t\tv",                                                      CookieLine::bad},
        {"video.example\tTRUE\t/\tFALSE\t0\ta=b\tv",                                                      CookieLine::bad},
        {"video.example\tTRUE\t/\tFALSE\t0\tsid\tv; evil=1",                                                      CookieLine::bad                                                                  },
        {"video.example\tTRUE\t/\tFALSE\t0\tsid\tv\x01",                                                      CookieLine::bad},
        {"video.example\tTRUE\t/\tFALSE\t0\tsid\tv\rX-Evil: 1",                                                      CookieLine::unusable},
        {"#HttpOnly_video.example\tTRUE\t/\tFALSE\t0\tsid\tv\r",                                                      CookieLine::unusable},
    };
    // A leading dot clears hostOnly and is dropped, the domain is lowercased, '#HttpOnly_' marks a
    // cookie rather than a comment, TRUE and FALSE match in any case, and a value may hold '=' and
    // spaces; missing, extra or space-separated fields, an unreadable or negative expiry, a path
    // without a leading '/', an empty domain or name, '=' in the name, or ';' or a control byte in
    // the value make a line bad, while a carriage return makes it unusable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StoredCookie cookie;
        // A wrong kind ends the whole test, so the field checks never run on a misread line.
        ASSERT_EQ(http::parseCookieLine(c.line, now, cookie), c.kind);
        if (c.kind != CookieLine::cookie)
            continue;
        EXPECT_EQ(cookie.domain, c.domain);
        EXPECT_EQ(cookie.hostOnly, c.hostOnly);
        EXPECT_EQ(cookie.path, c.path);
        EXPECT_EQ(cookie.secure, c.secure);
        EXPECT_EQ(!cookie.expiry.has_value(), c.session);
        EXPECT_EQ(cookie.name, c.name);
        EXPECT_EQ(cookie.value, c.value);
    }
}

TEST(CookieFile, NulIsRefusedLikeALineBreak) {
    StoredCookie cookie;
    // Built by concatenation because a literal with an embedded NUL would end there; the NUL gets
    // unusable, as a carriage return does, not merely bad.
    const std::string line = std::string("video.example\tTRUE\t/\tFALSE\t0\tsid\tv") + '\0' + "w";
    EXPECT_EQ(http::parseCookieLine(line, now, cookie), CookieLine::unusable);
}

TEST(CookieFile, WholeFileKeepsCookiesNotesBadLinesAndTakesWindowsLineEnds) {
    const std::string text = "# Netscape HTTP Cookie File\r\n"
                             "\r\n"
                             ".video.example\tTRUE\t/\tFALSE\t0\ta\t1\r\n"
                             "broken line\r\n"
                             "video.example\tFALSE\t/\tTRUE\t1700000000\tgone\tx\r\n"
                             "#HttpOnly_cdn.example\tFALSE\t/\tTRUE\t1900000000\tb\t2";
    // CRLF counts as a line end, not as a stray carriage return, and the last line needs no line
    // end; lines count from 1, so the broken fourth line is listed in badLines, while the expired
    // fifth line is dropped without being listed.
    const http::CookieFile file = http::parseCookieFile(text, now);
    EXPECT_FALSE(file.unusable);
    ASSERT_EQ(file.cookies.size(), 2u);
    EXPECT_EQ(file.cookies[0].name, "a");
    EXPECT_EQ(file.cookies[1].name, "b");
    EXPECT_EQ(file.cookies[1].domain, "cdn.example");
    EXPECT_EQ(file.badLines, std::vector<int>{4});
}

TEST(CookieFile, ALoneCarriageReturnMakesTheWholeFileUnusable) {
    const std::string text = "video.example\tTRUE\t/\tFALSE\t0\ta\t1\n"
                             "video.example\tTRUE\t/\tFALSE\t0\tb\t2\rCookie: c=3\n";
    const http::CookieFile file = http::parseCookieFile(text, now);
    EXPECT_TRUE(file.unusable);
    EXPECT_EQ(file.unusableLine, 2);
}

// The loaded cookies go where RFC 6265 sends them, and a Secure one never over http.
TEST(CookieFile, LoadedCookiesGoWhereTheirRulesAllow) {
    const std::string text = ".video.example\tTRUE\t/\tFALSE\t0\twide\t1\n"
                             "video.example\tFALSE\t/\tFALSE\t0\thost\t2\n"
                             "video.example\tFALSE\t/v/\tFALSE\t0\tdeep\t3\n"
                             "video.example\tFALSE\t/\tTRUE\t0\tsafe\t4\n";
    http::CookieJar jar;
    for (const StoredCookie& cookie : http::parseCookieFile(text, now).cookies)
        jar.add(cookie);
    // Longer paths come first, then file order; the dotted domain reaches subdomains while
    // host-only cookies do not, host matching ignores case, the Secure cookie goes only where the
    // origin's first field is true, and neither a lookalike name nor an IP address gets any, which
    // yields an empty string rather than an empty header.
    struct Case {
        http::CookieOrigin to;
        const char* line;
    } cases[] = {
        {{false, "video.example", "/v/a.mp4"},    "Cookie: deep=3; wide=1; host=2\r\n"},
        {{true, "VIDEO.example", "/a.mp4"},       "Cookie: wide=1; host=2; safe=4\r\n"},
        {{true, "cdn.video.example", "/v/a.mp4"}, "Cookie: wide=1\r\n"                },
        {{false, "badvideo.example", "/"},        ""                                  },
        {{false, "127.0.0.1", "/"},               ""                                  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.hostName + c.to.path);
        EXPECT_EQ(jar.cookieLineFor(c.to, now), c.line);
    }
}

// A browser's export holds hundreds of cookies; the limit on the cookies replies set
// must not push the user's out.
TEST(CookieFile, UserCookiesOutlastTheReplyCookieLimit) {
    http::CookieJar jar;
    StoredCookie mine;
    mine.name = "mine";
    mine.value = "1";
    mine.domain = "h";
    mine.path = "/";
    jar.add(mine);
    // Eighty cookies set by replies, each accepted by take.
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(jar.take("r" + std::to_string(i) + "=x", {false, "h", "/"}, now));
    const std::string line = jar.cookieLineFor({false, "h", "/"}, now);
    // The user's cookie and the newest reply cookie are sent, while the oldest reply cookie, r0,
    // is gone.
    EXPECT_NE(line.find("mine=1"), std::string::npos);
    EXPECT_EQ(line.find("r0=x"), std::string::npos);
    EXPECT_NE(line.find("r79=x"), std::string::npos);
}

} // namespace
