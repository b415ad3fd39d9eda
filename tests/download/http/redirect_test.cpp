/*
 * Checks how a reply's Location becomes the next request target. resolveLocation joins a Location
 * text with the current address, and its result tests false for anything it will not follow.
 * applyRedirect uses it to rewrite a session's host, port, path, referer, address and cookies.
 * Each session here is built by sessionFor through splitAddress and makeSession, so every test
 * starts from the same parsing path. A refused redirect must leave the session as it was, which
 * several tests check by comparing the address and the cookie count after the failed call.
 */
#include "download/http/redirect.h"
#include "download/http/request.h"
#include "platform/tls.h"

#include <gtest/gtest.h>

namespace {

// Every location is resolved against one base that has a path, a parameter and a query, so dot
// segments, query-only, fragment-only and empty references are all traced from the same starting
// point.
TEST(ResolveLocation, FollowsTheRulesForRelativeReferences) {
    // The normal examples of RFC 3986, section 5.4.1, on an http base.
    const std::string base = "http://a/b/c/d;p?q";
    // Fragments are dropped from every result, as the '#s' rows show. A scheme is lowercased while
    // the host keeps its case, and an authority with no path gains a '/'.
    struct Case {
        const char* location;
        const char* resolved;
    } cases[] = {
        {"g",             "http://a/b/c/g"    },
        {"./g",           "http://a/b/c/g"    },
        {"g/",            "http://a/b/c/g/"   },
        {"/g",            "http://a/g"        },
        {"//g",           "http://g/"         },
        {"?y",            "http://a/b/c/d;p?y"},
        {"g?y",           "http://a/b/c/g?y"  },
        {"#s",            "http://a/b/c/d;p?q"},
        {"g#s",           "http://a/b/c/g"    },
        {"g?y#s",         "http://a/b/c/g?y"  },
        {";x",            "http://a/b/c/;x"   },
        {"g;x",           "http://a/b/c/g;x"  },
        {"",              "http://a/b/c/d;p?q"},
        {".",             "http://a/b/c/"     },
        {"./",            "http://a/b/c/"     },
        {"..",            "http://a/b/"       },
        {"../",           "http://a/b/"       },
        {"../g",          "http://a/b/g"      },
        {"../..",         "http://a/"         },
        {"../../",        "http://a/"         },
        {"../../g",       "http://a/g"        },
        {"../../../g",    "http://a/g"        },
        {"/./g",          "http://a/g"        },
        {"/../g",         "http://a/g"        },
        {"g.",            "http://a/b/c/g."   },
        {"g..",           "http://a/b/c/g.."  },
        {"./../g",        "http://a/b/g"      },
        {"g/../h",        "http://a/b/c/h"    },
        {"http://x:81/y", "http://x:81/y"     },
        {"HTTP://X/Y",    "http://X/Y"        },
        {"http://x",      "http://x/"         },
    };
    // SCOPED_TRACE names the failing location, since all rows share one EXPECT_EQ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(http::resolveLocation(base, c.location), c.resolved);
    }
}

// A location may switch between http and https in either direction. A network-path reference such
// as '//x/y' takes the scheme of the base, and an explicit port like 8443 is kept through relative
// resolution.
TEST(ResolveLocation, SchemesCrossBetweenHttpAndHttps) {
    struct Case {
        const char* base;
        const char* location;
        const char* resolved;
    } cases[] = {
        {"http://a/b/c",       "https://x/y",    "https://x/y"       },
        {"http://a/b/c",       "HTTPS://x:8443", "https://x:8443/"   },
        {"https://a/b/c",      "http://x/y",     "http://x/y"        },
        {"https://a:8443/b/c", "d",              "https://a:8443/b/d"},
        {"https://a/b/c",      "/d?e",           "https://a/d?e"     },
        {"https://a/b/c",      "//x/y",          "https://x/y"       },
        {"http://a/b/c",       "//x/y",          "http://x/y"        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.location);
        EXPECT_EQ(http::resolveLocation(c.base, c.location), c.resolved);
    }
}

// The result tests false for other schemes, for a scheme that only begins with https, and for
// 'http:' or 'https:' followed by a relative path, so a scheme without an authority is refused
// rather than resolved against the base.
TEST(ResolveLocation, OtherSchemesAreNotFollowed) {
    for (const char* location : {"ftp://x/y", "httpss://x/y", "mms://x/y", "javascript:alert(1)",
                                 "http:relative", "https:relative"}) {
        SCOPED_TRACE(location);
        EXPECT_FALSE(http::resolveLocation("http://a/b", location));
    }
}

// Builds a session with no proxy and no referer override. EXPECT_TRUE is used here because gtest's
// ASSERT macros can only appear in functions returning void.
http::HttpSession sessionFor(const std::string& address) {
    auto parts = http::splitAddress(address);
    EXPECT_TRUE(parts);
    return http::makeSession(*parts, address, std::nullopt, std::nullopt);
}

TEST(ApplyRedirect, AbsoluteLocationChangesHostPortPathAndReferer) {
    http::HttpSession session = sessionFor("http://old.example:8080/a/b.mp4");
    http::Reply reply;
    reply.location = "http://new.example/c/d.mp4";
    ASSERT_TRUE(http::applyRedirect(session, reply));
    EXPECT_EQ(session.hostText, "new.example");
    EXPECT_EQ(session.hostName, "new.example");
    EXPECT_EQ(session.port, 80); // no port named: the http port, not the old one
    EXPECT_EQ(session.requestPath, "/c/d.mp4");
    EXPECT_EQ(session.referer, "http://new.example/c");
    EXPECT_EQ(session.address, "http://new.example/c/d.mp4");
    EXPECT_EQ(session.cookies.size(), 0u);

    // A second redirect starts from the updated session. hostText includes a non-default port, as
    // in 'third:9000', while an address without a port gives plain 'new.example'.
    reply.location = "http://third:9000/e.mp4";
    ASSERT_TRUE(http::applyRedirect(session, reply));
    EXPECT_EQ(session.port, 9000);
    EXPECT_EQ(session.hostText, "third:9000");
}

// The outcome depends on platform::tlsAvailable at run time, so only one of two branches is
// checked. Without TLS, the https target is refused and the address stays as it was.
TEST(ApplyRedirect, SchemeChangesWhereTlsIsAvailable) {
    http::HttpSession session = sessionFor("http://h:8080/a/b.mp4");
    http::Reply reply;
    reply.location = "https://s.example/c.mp4";
    if (!platform::tlsAvailable()) {
        // As before TLS came: the redirect cannot be followed.
        EXPECT_FALSE(http::applyRedirect(session, reply));
        EXPECT_EQ(session.address, "http://h:8080/a/b.mp4");
        return;
    }
    // With TLS, the scheme, the default port 443 and the referer follow the https target. The
    // referer is only scheme and host because '/c.mp4' sits at the root.
    ASSERT_TRUE(http::applyRedirect(session, reply));
    EXPECT_EQ(session.protocol, http::Protocol::https);
    EXPECT_EQ(session.port, 443);
    EXPECT_EQ(session.hostText, "s.example");
    EXPECT_EQ(session.referer, "https://s.example");

    // Going back to http resets the port to 80 rather than keeping 443.
    reply.location = "http://p.example/d.mp4";
    ASSERT_TRUE(http::applyRedirect(session, reply));
    EXPECT_EQ(session.protocol, http::Protocol::http);
    EXPECT_EQ(session.port, 80);
    EXPECT_EQ(session.address, "http://p.example/d.mp4");
}

// The target contains a space and '..'. Resolved against '/dir/sub/file', the '..' drops 'sub' and
// gives '/dir/other/new file.mp4', and the query '?x=1' of the old address does not survive. Host
// text and port stay h:81.
TEST(ApplyRedirect, RelativeLocationKeepsHostAndPort) {
    http::HttpSession session = sessionFor("http://h:81/dir/sub/file?x=1");
    http::Reply reply;
    reply.location = "../other/new file.mp4";
    ASSERT_TRUE(http::applyRedirect(session, reply));
    EXPECT_EQ(session.hostText, "h:81");
    EXPECT_EQ(session.port, 81);
    EXPECT_EQ(session.requestPath, "/dir/other/new file.mp4");
    EXPECT_EQ(session.referer, "http://h:81/dir/other");

    // A path at the root leaves nothing before the last slash, so the referer shrinks to scheme,
    // host and port.
    reply.location = "/root.mp4";
    ASSERT_TRUE(http::applyRedirect(session, reply));
    EXPECT_EQ(session.requestPath, "/root.mp4");
    EXPECT_EQ(session.referer, "http://h:81");
}

// Set-Cookie lines of the redirect reply are stored with the move. cookieLineFor joins the
// name=value parts with '; ' and leaves out attributes such as Path.
TEST(ApplyRedirect, CookiesAreKeptForTheAddressThatSetThem) {
    http::HttpSession session = sessionFor("http://h/a");
    http::Reply reply;
    reply.location = "/b";
    reply.cookies = {"sid=abc; Path=/", "n=1"};
    ASSERT_TRUE(http::applyRedirect(session, reply));
    EXPECT_EQ(session.cookies.cookieLineFor(http::cookieOriginOf(session)),
              "Cookie: sid=abc; n=1\r\n");

    // Moving to another host keeps both stored cookies, but cookieLineFor returns an empty string
    // for the new origin.
    reply.cookies.clear(); // a later redirect without a cookie keeps them
    reply.location = "http://other/c";
    ASSERT_TRUE(http::applyRedirect(session, reply));
    EXPECT_EQ(session.cookies.size(), 2u);
    EXPECT_EQ(session.cookies.cookieLineFor(http::cookieOriginOf(session)), "");
}

// Each bad reply is tried on a fresh session: a cookie of 4087 bytes, a non-http scheme, and a
// port above 65535. All three make applyRedirect fail with neither the address nor the cookie
// store changed, so a cookie is not stored when its redirect is refused.
TEST(ApplyRedirect, UnusableLocationsLeaveSessionUnchanged) {
    http::Reply tooLongCookie;
    tooLongCookie.location = "/b";
    tooLongCookie.cookies = {std::string(4087, 'c')};
    http::Reply ftp;
    ftp.location = "ftp://h/x";
    http::Reply badPort;
    badPort.location = "http://h:99999/x";
    for (const http::Reply& reply : {tooLongCookie, ftp, badPort}) {
        SCOPED_TRACE(reply.location);
        http::HttpSession session = sessionFor("http://h/a");
        EXPECT_FALSE(http::applyRedirect(session, reply));
        EXPECT_EQ(session.address, "http://h/a");
        EXPECT_EQ(session.cookies.size(), 0u);
    }
}

// A CR or LF in the location or in a cookie, whether alone, embedded or trailing, makes the whole
// redirect fail in these rows. Server text thus cannot add header lines to the next request.
TEST(ApplyRedirect, LineBreaksInServerTextAreRefusedNeverSent) {
    struct Case {
        const char* location;
        const char* cookie;
    } cases[] = {
        {"/b\nX-Injected: 1",     ""                    },
        {"/b\rX-Injected: 1",     ""                    },
        {"http://other.host/b\n", ""                    },
        {"\r",                    ""                    },
        {"/b",                    "sid=1\nX-Injected: 1"},
        {"/b",                    "sid=1\rX-Injected: 1"},
        {"/b",                    "sid=1; path=/\n"     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.location) + " | " + c.cookie);
        http::Reply reply;
        reply.location = c.location;
        // An empty cookie text in the table means the reply carries no cookie at all.
        if (*c.cookie)
            reply.cookies = {c.cookie};
        http::HttpSession session = sessionFor("http://h/a");
        EXPECT_FALSE(http::applyRedirect(session, reply));
        EXPECT_EQ(session.address, "http://h/a");
        EXPECT_EQ(session.cookies.size(), 0u);
    }
    // resolveLocation itself already rejects a line feed, not only applyRedirect.
    EXPECT_FALSE(http::resolveLocation("http://h/a", "/b\nc"));
}

// makeSession treats an absent and an empty referer differently: absent derives it from the
// address, while empty keeps it empty. An absent or empty proxy both mean no proxy.
TEST(MakeSession, ProxyAndRefererSettings) {
    auto parts = http::splitAddress("http://h/a/b.mp4");
    http::HttpSession plain =
        http::makeSession(*parts, "http://h/a/b.mp4", std::nullopt, std::nullopt);
    EXPECT_FALSE(plain.proxy);
    EXPECT_EQ(plain.referer, "http://h/a");
    http::HttpSession emptyProxy = http::makeSession(*parts, "http://h/a/b.mp4", "", "");
    EXPECT_FALSE(emptyProxy.proxy);
    EXPECT_EQ(emptyProxy.referer, "");
    http::HttpSession proxied =
        http::makeSession(*parts, "http://h/a/b.mp4", "proxy.lan:3128", "R");
    ASSERT_TRUE(proxied.proxy);
    EXPECT_EQ(proxied.proxy->name, "proxy.lan");
    EXPECT_EQ(proxied.proxy->port, 3128);
    EXPECT_EQ(proxied.referer, "R");
    // A proxy given without ':port' uses port 80.
    http::HttpSession defaultPort =
        http::makeSession(*parts, "http://h/a/b.mp4", "10.1.1.1", std::nullopt);
    EXPECT_EQ(defaultPort.proxy->port, 80);
}

} // namespace
