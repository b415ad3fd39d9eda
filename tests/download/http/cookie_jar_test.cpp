/*
 * Checks the cookie jar against a table of Set-Cookie values. Each row is stored in a fresh jar
 * from one origin, then looked up for another, and the whole Cookie header line the jar produces
 * is compared. Further tests use one jar for several cookies to show replacement by name, domain
 * and path, the longer-path-first order of the sent line, expiry measured against the passed-in
 * clock, and the Secure rule. The last tests cover the inputs take() refuses outright and the date
 * parser on its own.
 */
#include "download/http/cookie_jar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using http::CookieClock;
using http::CookieJar;
using http::CookieOrigin;

// A fixed instant passed to every take and cookieLineFor call, so expiry never depends on the real
// clock. It lies after the past Expires value in the table and before the future one, which is
// what makes those two rows differ.
const CookieClock::time_point now = CookieClock::time_point(std::chrono::seconds(1'800'000'000));

// Only the exact lowercase text "https" marks the origin secure; any other scheme text, "HTTPS"
// included, gives a non-secure origin. Host and path are passed as written, so any case folding is
// left to the jar.
CookieOrigin at(const char* scheme, const char* host, const char* path) {
    return {std::string_view(scheme) == "https", host, path};
}

// Which cookies a jar that took setCookie from origin sends to each of the places.
TEST(CookieJar, GoesOnlyWhereTheRulesAllow) {
    // One row of the table: a Set-Cookie value taken from one origin, after which the jar is asked
    // for the line it would send to another origin.
    struct Case {
        const char* setCookie;
        CookieOrigin from;
        CookieOrigin to;
        const char* sent; // the Cookie line's value, "" when none
    } cases[] = {
  // Host-only: the host itself, any port, not another host nor a subdomain.
        {"a=1",                                                    at("http",  "media.example",     "/v/x"),           at("http",  "media.example",     "/v/y"),      "a=1"},
        {"a=1",                                                    at("http",  "Media.Example",     "/v/x"),           at("http",  "media.example",     "/v"),        "a=1"},
        {"a=1",                                                    at("http",  "media.example",     "/"),              at("http",  "cdn.media.example", "/"),         ""   },
        {"a=1",                                                    at("http",  "media.example",     "/"),              at("http",  "other.example",     "/"),         ""   },
        {"a=1",                                                    at("http",  "127.0.0.1",         "/"),              at("http",  "localhost",         "/"),         ""   },
 // Domain: the domain and below it by whole labels.
        {"a=1; Domain=media.example",                              at("http",  "www.media.example", "/"),
         at("http",                                                                                                                "cdn.media.example", "/"),         "a=1"},
        {"a=1; Domain=.Media.Example",                             at("http",  "www.media.example", "/"),
         at("http",                                                                                                                "media.example",     "/"),         "a=1"},
        {"a=1; Domain=media.example",                              at("http",  "www.media.example", "/"),
         at("http",                                                                                                                "xmedia.example",    "/"),         ""   },
 // A Domain that does not cover the host that set it: the cookie is dropped.
        {"a=1; Domain=other.example",                              at("http",  "media.example",     "/"),
         at("http",                                                                                                                "other.example",     "/"),         ""   },
        {"a=1; Domain=other.example",                              at("http",  "media.example",     "/"),
         at("http",                                                                                                                "media.example",     "/"),         ""   },
        {"a=1; Domain=www.media.example",                          at("http",  "media.example",     "/"),
         at("http",                                                                                                                "media.example",     "/"),         ""   },
 // One label (maybe a public suffix): only when it is the host itself, then host-only.
        {"a=1; Domain=example",                                    at("http",  "media.example",     "/"),              at("http",  "x.example",         "/"),         ""   },
        {"a=1; Domain=localhost",                                  at("http",  "localhost",         "/"),              at("http",  "localhost",         "/"),
         "a=1"                                                                                                                                                             },
        {"a=1; Domain=localhost",                                  at("http",  "localhost",         "/"),              at("http",  "a.localhost",       "/"),         ""   },
 // IP addresses cannot be widened.
        {"a=1; Domain=0.0.1",                                      at("http",  "127.0.0.1",         "/"),              at("http",  "127.0.0.1",         "/"),         ""   },
        {"a=1; Domain=127.0.0.1",                                  at("http",  "127.0.0.1",         "/"),              at("http",  "127.0.0.1",         "/"),
         "a=1"                                                                                                                                                             },
        {"a=1; Domain=1",                                          at("http",  "::1",               "/"),              at("http",  "::1",               "/"),         ""   },
 // Path: the default is the directory of the request path.
        {"a=1",                                                    at("http",  "h",                 "/v/x.swf?q=/z/"), at("http",  "h",                 "/v"),        "a=1"},
        {"a=1",                                                    at("http",  "h",                 "/v/x.swf"),       at("http",  "h",                 "/w/x"),      ""   },
        {"a=1",                                                    at("http",  "h",                 "/v/x.swf"),       at("http",  "h",                 "/vv"),       ""   },
        {"a=1; Path=/v/",                                          at("http",  "h",                 "/"),              at("http",  "h",                 "/v/deep/x"), "a=1"},
        {"a=1; Path=/v",                                           at("http",  "h",                 "/"),              at("http",  "h",                 "/v?x"),      "a=1"},
        {"a=1; Path=/v",                                           at("http",  "h",                 "/"),              at("http",  "h",                 "/video"),    ""   },
        {"a=1; Path=x",                                            at("http",  "h",                 "/d/f"),           at("http",  "h",                 "/d/g"),      "a=1"},
 // Secure: set only over https, sent only over https.
        {"a=1; Secure",                                            at("https", "h",                 "/"),              at("https", "h",                 "/"),         "a=1"},
        {"a=1; Secure",                                            at("https", "h",                 "/"),              at("http",  "h",                 "/"),         ""   },
        {"a=1; secure",                                            at("http",  "h",                 "/"),              at("https", "h",                 "/"),         ""   },
        {"a=1",                                                    at("https", "h",                 "/"),              at("http",  "h",                 "/"),         "a=1"},
 // Expiry: past dates and a Max-Age of 0 or less keep nothing; Max-Age wins.
        {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT",             at("http",  "h",                 "/"),              at("http",  "h",                 "/"),
         ""                                                                                                                                                                },
        {"a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT",             at("http",  "h",                 "/"),              at("http",  "h",                 "/"),
         "a=1"                                                                                                                                                             },
        {"a=1; Max-Age=0",                                         at("http",  "h",                 "/"),              at("http",  "h",                 "/"),         ""   },
        {"a=1; Max-Age=-5",                                        at("http",  "h",                 "/"),              at("http",  "h",                 "/"),         ""   },
        {"a=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", at("http",  "h",                 "/"),
         at("http",                                                                                                                "h",                 "/"),         "a=1"},
        {"a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT; Max-Age=0",  at("http",  "h",                 "/"),
         at("http",                                                                                                                "h",                 "/"),         ""   },
        {"a=1; Max-Age=soon",                                      at("http",  "h",                 "/"),              at("http",  "h",                 "/"),         "a=1"},
 // What is no cookie at all.
        {"novalue",                                                at("http",  "h",                 "/"),              at("http",  "h",                 "/"),         ""   },
        {"=1",                                                     at("http",  "h",                 "/"),              at("http",  "h",                 "/"),         ""   },
        {"a=\x01",                                                 at("http",  "h",                 "/"),              at("http",  "h",                 "/"),         ""   },
        {" a = 1 ; HttpOnly",                                      at("http",  "h",                 "/"),              at("http",  "h",                 "/"),         "a=1"},
    };
    // Each row runs alone, so a failure in one row does not hide the results of the rest.
    for (const Case& c : cases) {
        // Names the failing row in the gtest output, since many rows differ only in one field.
        SCOPED_TRACE(std::string(c.setCookie) + " from " + c.from.hostName + c.from.path + " to " +
                     c.to.hostName + c.to.path);
        // A new jar per row, so no cookie from an earlier row can change what a later one sends.
        CookieJar jar;
        // take() must accept every row, even rows that store nothing, such as a foreign Domain, an
        // expired date or a line without a value. Its false result is kept for input that would
        // break the request, as the refusal test below shows.
        ASSERT_TRUE(jar.take(c.setCookie, c.from, now));
        // Turns the row's value into the full header: "a=1" becomes "Cookie: a=1\r\n". An empty
        // value means cookieLineFor must return an empty string, not an empty Cookie line.
        const std::string expected = *c.sent ? "Cookie: " + std::string(c.sent) + "\r\n" : "";
        EXPECT_EQ(jar.cookieLineFor(c.to, now), expected);
    }
}

TEST(CookieJar, ReplacesByNameDomainAndPathAndSendsLongerPathsFirst) {
    CookieJar jar;
    const CookieOrigin site = at("http", "www.media.example", "/v/x");
    // Order matters here: a=5 comes last so that it replaces a=1, which has the same name, the
    // same host-only domain and the same path /.
    for (const char* setCookie : {"a=1; Path=/", "b=2; Path=/v", "a=3; Path=/v",
                                  "a=4; Path=/; Domain=media.example", "a=5; Path=/"})
        ASSERT_TRUE(jar.take(setCookie, site, now)) << setCookie;
    // a=1 became a=5 (same name, host and path); a=4 is another domain's, a=3 another path's.
    EXPECT_EQ(jar.size(), 4u);
    // b=2 and a=3 have path /v, so they come before the path / cookies. Among those, a=5, which
    // took the place of the first-set a=1, comes ahead of a=4, even though a=4 was set before a=5.
    EXPECT_EQ(jar.cookieLineFor(at("http", "www.media.example", "/v/y"), now),
              "Cookie: b=2; a=3; a=5; a=4\r\n");
    // A Max-Age of 0 with the same name, host and path removes b=2; the other three cookies keep
    // their order.
    ASSERT_TRUE(jar.take("b=gone; Path=/v; Max-Age=0", site, now));
    EXPECT_EQ(jar.cookieLineFor(at("http", "www.media.example", "/v/y"), now),
              "Cookie: a=3; a=5; a=4\r\n");
}

// The secure cookie lives ten seconds from now. The plain http s=2 is still accepted by take() but
// does not replace it.
TEST(CookieJar, ExpiresWithTimeAndPlainHttpCannotShadowASecureCookie) {
    CookieJar jar;
    const CookieOrigin secure = at("https", "h", "/");
    ASSERT_TRUE(jar.take("s=1; Secure; Max-Age=10", secure, now));
    ASSERT_TRUE(jar.take("s=2", at("http", "h", "/"), now));
    // Still inside the ten seconds, so the secure value s=1 is sent, not s=2.
    EXPECT_EQ(jar.cookieLineFor(secure, now), "Cookie: s=1\r\n");
    // Eleven seconds later s=1 has expired and nothing is sent, which also shows that s=2 was
    // never stored.
    EXPECT_EQ(jar.cookieLineFor(secure, now + std::chrono::seconds(11)), "");
}

// take() returns false for text that cannot go into a header line: CR LF, a bare CR, and values
// past the length limit.
TEST(CookieJar, RefusesWhatWouldBreakTheRequest) {
    CookieJar jar;
    const CookieOrigin origin = at("http", "h", "/");
    EXPECT_FALSE(jar.take("a=1\r\nX-Injected: 1", origin, now));
    EXPECT_FALSE(jar.take("a=1\rb", origin, now));
    // The whole text "a=" plus 4085 c is 4087 characters and is refused. With 4084 c it is 4086
    // characters and is kept, so the limit falls between those two lengths.
    EXPECT_FALSE(jar.take("a=" + std::string(4085, 'c'), origin, now));
    EXPECT_TRUE(jar.take("a=" + std::string(4084, 'c'), origin, now));
    // Only the last take stored anything; the three refused lines left nothing in the jar.
    EXPECT_EQ(jar.size(), 1u);
}

// parseCookieDate returns seconds since the Unix epoch, or nullopt when the text is not a valid
// date.
TEST(CookieDate, ReadsTheFormsServersSend) {
    struct Case {
        const char* text;
        // nullopt marks text the parser must reject.
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"Wed, 21 Oct 2015 07:28:00 GMT",     1445412480  },
        {"Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480  },
        {"Wed Oct 21 07:28:00 2015",          1445412480  },
        {"Thu, 01 Jan 1970 00:00:00 GMT",     0           },
        {"Tue, 29 Feb 2000 12:00:00 GMT",     951825600   },
        {"Thu, 01 Jan 1970 00:00:60 GMT",     std::nullopt},
        {"Mon, 30 Feb 2015 07:28:00 GMT",     std::nullopt},
        {"Wed, 21 Oct 1600 07:28:00 GMT",     std::nullopt},
        {"tomorrow",                          std::nullopt},
        {"",                                  std::nullopt},
    };
    // The first three rows spell one instant in three server formats and must all give 1445412480.
    // The epoch itself gives 0, and a leap day is accepted. The rejected rows are a 60th second,
    // the 30th of February, an early year, plain words and empty text.
    for (const Case& c : cases)
        EXPECT_EQ(http::parseCookieDate(c.text), c.seconds) << c.text;
}

} // namespace
