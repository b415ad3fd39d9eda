#include "download/http/login.h"

#include <gtest/gtest.h>

namespace {

using http::Protocol;

TEST(AddressLogin, IsDecodedAndKeptApartFromTheHost) {
    struct Case {
        const char* address;
        const char* hostText;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://user:pw@host/f",              "host",       "user", "pw"       },
        {"http://user@host:99/f",              "host:99",    "user", ""         },
        {"http://us%65r:p%40ss%3Aw+rd@host/f", "host",       "user", "p@ss:w+rd"}, // '+' is itself
        {"http://a:b@c@host/f",                "host",       "a",    "b@c"      }, // the last '@' ends the login
        {"https://:secret@[::1]:8443/f",       "[::1]:8443", "",     "secret"   },
        {"http://u:@host/f",                   "host",       "u",    ""         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::optional<http::AddressParts> parts = http::splitAddress(c.address);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->hostText, c.hostText);
        std::optional<http::AddressLogin> login = http::loginOf(*parts);
        ASSERT_TRUE(login);
        EXPECT_EQ(login->user, c.user);
        EXPECT_EQ(login->password, c.password);
    }
    EXPECT_FALSE(http::loginOf(*http::splitAddress("http://host/f@x")));
}

TEST(AddressLogin, BelongsOnlyToItsOwnSchemeHostAndPort) {
    std::optional<http::AddressLogin> login =
        http::loginOf(*http::splitAddress("http://u:p@Media.Example:8080/f"));
    ASSERT_TRUE(login);
    EXPECT_TRUE(http::belongsTo(*login, Protocol::http, "media.example", 8080));
    EXPECT_TRUE(http::belongsTo(*login, Protocol::http, "MEDIA.EXAMPLE", 8080));
    EXPECT_FALSE(http::belongsTo(*login, Protocol::http, "media.example", 80));
    EXPECT_FALSE(http::belongsTo(*login, Protocol::https, "media.example", 8080));
    EXPECT_FALSE(http::belongsTo(*login, Protocol::http, "other.example", 8080));
    EXPECT_FALSE(http::belongsTo(*login, Protocol::http, "x.media.example", 8080));
}

TEST(AddressLogin, GoesAsBasicAuthorization) {
    std::optional<http::AddressLogin> login =
        http::loginOf(*http::splitAddress("http://Aladdin:open%20sesame@h/"));
    ASSERT_TRUE(login);
    EXPECT_EQ(http::authorizationLine(*login),
              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
}

TEST(AddressLogin, Base64OfRfc4648) {
    const std::pair<const char*, const char*> vectors[] = {
        {"",             ""        },
        {"f",            "Zg=="    },
        {"fo",           "Zm8="    },
        {"foo",          "Zm9v"    },
        {"foob",         "Zm9vYg=="},
        {"fooba",        "Zm9vYmE="},
        {"foobar",       "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"    },
    };
    for (const auto& [bytes, text] : vectors)
        EXPECT_EQ(http::base64(bytes), text) << bytes;
}

TEST(AddressLogin, IsLeftOutOfStoredAndMaskedInPrintedText) {
    struct Case {
        const char* text;
        const char* without;
        const char* masked;
    } cases[] = {
        {"http://u:pw@h:81/a/b@c?d@e#f@g",      "http://h:81/a/b@c?d@e#f@g",
         "http://***@h:81/a/b@c?d@e#f@g"                                                       },
        {"https://tok@h",                       "https://h",                   "https://***@h" },
        {"http://h/x",                          "http://h/x",                  "http://h/x"    },
        {"//u:p@h/x",                           "//h/x",                       "//***@h/x"     },
        {"relative/u:p@h",                      "relative/u:p@h",              "relative/u:p@h"},
        {"see http://a:b@x/ and http://c:d@y/", "see http://x/ and http://y/",
         "see http://***@x/ and http://***@y/"                                                 },
        {"http://a:b@c@d/",                     "http://d/",                   "http://***@d/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(http::withoutLogin(c.text), c.without);
        EXPECT_EQ(http::withLoginMasked(c.text), c.masked);
        EXPECT_EQ(http::holdsLogin(c.text), std::string(c.text) != c.without);
    }
}

TEST(AddressLogin, AuthorizationIsMaskedInTheLoggedRequest) {
    EXPECT_EQ(http::withAuthorizationMasked("GET / HTTP/1.1\r\nHost: h\r\n"
                                            "Authorization: Basic dTpwdw==\r\nAccept: */*\r\n\r\n"),
              "GET / HTTP/1.1\r\nHost: h\r\nAuthorization: Basic ***\r\nAccept: */*\r\n\r\n");
    const std::string plain = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
    EXPECT_EQ(http::withAuthorizationMasked(plain), plain);
}

} // namespace
