#include "download/http/proxy_choice.h"

#include <gtest/gtest.h>

namespace {

using http::ProxyAddress;
using http::ProxyUrlFault;

TEST(ProxyUrl, TakesHostAndPortWithOrWithoutScheme) {
    struct Case {
        const char* url;
        const char* name;
        int port;
    } cases[] = {
        {"http://proxy.example:3128", "proxy.example",  3128 },
        {"HTTP://Proxy:8080/",        "Proxy",          8080 },
        {"http://proxy",              "proxy",          80   },
        {"proxy.example:3128",        "proxy.example",  3128 },
        {"10.0.0.1:8000",             "10.0.0.1",       8000 },
        {"http://[::1]:3128",         "::1",            3128 },
        {"http://[2001:DB8::1]",      "2001:db8::1",    80   },
        {"http://my_proxy-1.lan:1",   "my_proxy-1.lan", 1    },
        {"http://p:65535/",           "p",              65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        http::ParsedProxyUrl parsed = http::parseProxyUrl(c.url);
        ASSERT_TRUE(parsed.proxy);
        EXPECT_EQ(parsed.fault, ProxyUrlFault::none);
        EXPECT_EQ(parsed.proxy->name, c.name);
        EXPECT_EQ(parsed.proxy->port, c.port);
    }
}

TEST(ProxyUrl, RefusesWhatItCannotUseAndSaysWhy) {
    struct Case {
        const char* url;
        ProxyUrlFault fault;
    } cases[] = {
        {"https://proxy:443",                  ProxyUrlFault::scheme  },
        {"socks4://proxy:1080",                ProxyUrlFault::scheme  },
        {"socks://proxy:1080",                 ProxyUrlFault::scheme  },
        {"://proxy:1",                         ProxyUrlFault::scheme  },
        {"http://:secret@proxy:3128",          ProxyUrlFault::login   },
        {"http://@proxy:3128",                 ProxyUrlFault::login   },
        {"http://us%2er:sec%zzret@proxy:3128", ProxyUrlFault::login   },
        {"http://user:secret%4@proxy:3128",    ProxyUrlFault::login   },
        {"socks5://user:secret@:1080",         ProxyUrlFault::host    },
        {"socks5h://user:secret@proxy:3128/x", ProxyUrlFault::path    },
        {"http://",                            ProxyUrlFault::host    },
        {"",                                   ProxyUrlFault::host    },
        {"http://:3128",                       ProxyUrlFault::host    },
        {"http://pro xy:3128",                 ProxyUrlFault::host    },
        {"http://proxy\r\nX: y:3128",          ProxyUrlFault::host    },
        {"http://proxy:",                      ProxyUrlFault::port    },
        {"http://proxy:0",                     ProxyUrlFault::port    },
        {"http://proxy:65536",                 ProxyUrlFault::port    },
        {"http://proxy:31x8",                  ProxyUrlFault::port    },
        {"http://proxy:+80",                   ProxyUrlFault::port    },
        {"http://proxy:80:81",                 ProxyUrlFault::port    },
        {"http://proxy:3128/path",             ProxyUrlFault::path    },
        {"http://proxy:3128//",                ProxyUrlFault::path    },
        {"http://[::1:3128",                   ProxyUrlFault::brackets},
        {"http://[::1]3128",                   ProxyUrlFault::brackets},
        {"http://[proxy]:3128",                ProxyUrlFault::brackets},
        {"http://::1:3128",                    ProxyUrlFault::host    },
        {"http://pro]xy:3128",                 ProxyUrlFault::brackets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        http::ParsedProxyUrl parsed = http::parseProxyUrl(c.url);
        EXPECT_FALSE(parsed.proxy);
        EXPECT_EQ(parsed.fault, c.fault);
    }
}

TEST(ProxyUrl, TakesSocksSchemesAndDecodedLogins) {
    using http::ProxyKind;
    using http::ProxyLogin;
    const std::string longField(255, 'u');
    struct Case {
        std::string url;
        ProxyAddress expected;
    } cases[] = {
        {"socks5://127.0.0.1",                             {"127.0.0.1", 1080, ProxyKind::socks5, std::nullopt}  },
        {"SOCKS5H://proxy:9050/",                          {"proxy", 9050, ProxyKind::socks5h, std::nullopt}     },
        {"socks5h://[::1]:1081",                           {"::1", 1081, ProxyKind::socks5h, std::nullopt}       },
        {"http://user:secret@proxy:3128",
         {"proxy", 3128, ProxyKind::http, ProxyLogin{"user", "secret"}}                                          },
        {"user@proxy",                                     {"proxy", 80, ProxyKind::http, ProxyLogin{"user", ""}}},
 // Escapes decoded, "+" kept; a password may hold ":", "@" and "/" as they are.
        {"http://d%C3%A9j%C3%A0:a%3Ab+c@proxy:1",
         {"proxy", 1, ProxyKind::http, ProxyLogin{"d\xC3\xA9j\xC3\xA0", "a:b+c"}}                                },
        {"socks5://me:p@ss/w:rd@proxy:1",
         {"proxy", 1, ProxyKind::socks5, ProxyLogin{"me", "p@ss/w:rd"}}                                          },
        {"socks5://" + longField + ":" + longField + "@p",
         {"p", 1080, ProxyKind::socks5, ProxyLogin{longField, longField}}                                        },
 // RFC 1929's one-byte lengths do not bind an HTTP proxy's Basic login.
        {"http://" + longField + "u:x@p",
         {"p", 80, ProxyKind::http, ProxyLogin{longField + "u", "x"}}                                            },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        http::ParsedProxyUrl parsed = http::parseProxyUrl(c.url);
        ASSERT_TRUE(parsed.proxy);
        EXPECT_EQ(*parsed.proxy, c.expected);
        EXPECT_EQ(http::proxyText(*parsed.proxy).find("secret"), std::string::npos);
    }
    for (std::string url :
         {"socks5://" + longField + "u:x@p", "socks5h://u:" + longField + "x@p"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(http::parseProxyUrl(url).fault, ProxyUrlFault::login);
    }
}

TEST(ProxyUrl, TextNamesHostAndPortWithIpv6InBrackets) {
    EXPECT_EQ(http::proxyText({"proxy", 3128}), "proxy:3128");
    EXPECT_EQ(http::proxyText({"::1", 8080}), "[::1]:8080");
}

TEST(NoProxy, MatchesNamesSuffixesAddressesAndStar) {
    struct Case {
        const char* host;
        const char* noProxy;
        bool bypass;
    } cases[] = {
        {"example.com",      "example.com",         true },
        {"www.example.com",  "example.com",         true },
        {"www.example.com",  ".example.com",        true },
        {"example.com",      ".example.com",        true },
        {"badexample.com",   "example.com",         false},
        {"badexample.com",   ".example.com",        false},
        {"example.com",      "www.example.com",     false},
        {"WWW.Example.COM",  "example.com",         true },
        {"www.example.com",  "EXAMPLE.com",         true },
        {"www.example.com.", "example.com",         true },
        {"www.example.com",  "example.com.",        true },
        {"host",             "other, host ,third",  true },
        {"host",             "other,third",         false},
        {"host",             "",                    false},
        {"host",             ",,",                  false},
        {"host",             ".",                   false},
        {"anything.at.all",  "*",                   true },
        {"anything",         "a, *",                true },
        {"host",             "*.host",              false},
        {"example.com",      "example.com:8080",    true },
        {"127.0.0.1",        "127.0.0.1",           true },
        {"127.0.0.1",        "localhost,127.0.0.1", true },
        {"10.0.0.1",         "0.0.1",               false},
        {"10.0.0.1",         "0.1",                 false},
        {"127.0.0.2",        "127.0.0.1",           false},
        {"::1",              "::1",                 true },
        {"::1",              "[::1]",               true },
        {"::1",              "[::1]:8080",          true },
        {"::1",              "0:0::1",              true },
        {"[::1]",            "::1",                 true },
        {"2001:db8::1",      "::1",                 false},
        {"localhost",        "127.0.0.1",           false},
        {"127.0.0.1",        "localhost",           false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " in \"" + c.noProxy + "\"");
        EXPECT_EQ(http::bypassesProxy(c.host, c.noProxy), c.bypass);
    }
}

TEST(ProxyChoice, TakesTheSchemesProxyUnlessTheHostIsExcluded) {
    http::ProxySettings settings;
    settings.forHttp = ProxyAddress{"plain", 3128};
    settings.forHttps = ProxyAddress{"secure", 3129};
    settings.noProxy = "internal.example,127.0.0.1";
    EXPECT_EQ(http::proxyFor(settings, false, "video.example"), (ProxyAddress{"plain", 3128}));
    EXPECT_EQ(http::proxyFor(settings, true, "video.example"), (ProxyAddress{"secure", 3129}));
    EXPECT_FALSE(http::proxyFor(settings, false, "cdn.internal.example"));
    EXPECT_FALSE(http::proxyFor(settings, true, "127.0.0.1"));
    settings.forHttps.reset();
    EXPECT_FALSE(http::proxyFor(settings, true, "video.example"));
    EXPECT_FALSE(http::proxyFor({}, false, "video.example"));
}

} // namespace
