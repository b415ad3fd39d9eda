/*
 * Tests reading the system proxy settings written in the Windows proxy-server and bypass-list
 * format. systemProxySettings turns the server text into a proxy for HTTP and one for HTTPS, and
 * keeps the bypass list only when a proxy was found. bypassesSystemList matches a host against
 * that list. proxyFor combines the two: it applies the bypass list, including the implicit
 * loopback rule, only to settings that came from the system.
 */
#include "download/http/system_proxy_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using http::ProxyAddress;

// Renders a missing proxy as "direct" so each case can be written as a single string.
std::string shown(const std::optional<ProxyAddress>& proxy) {
    return proxy ? http::proxyText(*proxy) : "direct";
}

TEST(SystemProxyList, ProxyServerTextGivesTheProxyOfEachScheme) {
    struct Case {
        const char* text;
        const char* forHttp;
        const char* forHttps;
    } cases[] = {
        {"proxy.corp:8080",                                      "proxy.corp:8080", "proxy.corp:8080"},
        {"http://proxy.corp:3128",                               "proxy.corp:3128", "proxy.corp:3128"},
        {"proxy.corp",                                           "proxy.corp:80",   "proxy.corp:80"  },
        {"http=web.corp:80;https=tls.corp:8443",                 "web.corp:80",     "tls.corp:8443"  },
        {"HTTPS=tls.corp:8443",                                  "direct",          "tls.corp:8443"  },
        {"http=web.corp:81",                                     "web.corp:81",     "direct"         },
        {"ftp=files.corp:21;socks=s.corp:1080",                  "direct",          "direct"         },
        {"http=web.corp:81;https=tls.corp:82;ftp=files.corp:21", "web.corp:81",     "tls.corp:82"    },
        {"  http=web.corp:81  https=tls.corp:82 ",               "web.corp:81",     "tls.corp:82"    },
        {"https=tls.corp:82;all.corp:83",                        "all.corp:83",     "tls.corp:82"    },
        {"http=web.corp:99999;https=tls.corp:82",                "direct",          "tls.corp:82"    },
        {"http=[::1]:3128",                                      "[::1]:3128",      "direct"         },
 // The window speaks to plain HTTP proxies only, and has no login to give.
        {"http=socks5://s.corp:1080;https=user:pw@tls.corp:82",  "direct",          "direct"         },
        {"socks5h://s.corp:1080",                                "direct",          "direct"         },
        {"",                                                     "direct",          "direct"         },
        {";;",                                                   "direct",          "direct"         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The bypass text is passed through unread here; only whether it is kept is checked.
        http::ProxySettings settings = http::systemProxySettings(c.text, "<local>");
        EXPECT_EQ(shown(settings.forHttp), c.forHttp);
        EXPECT_EQ(shown(settings.forHttps), c.forHttps);
        // System settings never fill noProxy; their exclusions live only in systemBypass.
        EXPECT_EQ(settings.noProxy, "");
        // systemBypass holds the list only when at least one scheme has a proxy, and is empty
        // otherwise, so settings that yield no proxy carry no bypass.
        const bool any = settings.forHttp || settings.forHttps;
        EXPECT_EQ(settings.systemBypass,
                  any ? std::optional<std::string>("<local>") : std::nullopt);
    }
}

TEST(SystemProxyList, BypassListIsReadAsWindowsReadsIt) {
    // As the cases show, matching ignores case, and '*' matches any run of characters but the
    // pattern must cover the whole host. So "*.example.com" matches neither "example.com" nor a
    // longer suffix. Entries split on ';', spaces or commas, and a scheme prefix, a port or
    // brackets around an IPv6 address are removed before comparing. <local> matches only names
    // without a dot. localhost, 127.* and ::1 bypass even with an empty list unless <-loopback>
    // appears, though explicit entries still match after it.
    struct Case {
        const char* host;
        const char* list;
        bool bypass;
    } cases[] = {
        {"video.example.com",      "",                              false},
        {"video.example.com",      "video.example.com",             true },
        {"VIDEO.Example.com",      "video.EXAMPLE.com",             true },
        {"video.example.com",      "*.example.com",                 true },
        {"example.com",            "*.example.com",                 false},
        {"video.example.com.evil", "*.example.com",                 false},
        {"video.example.com",      "*example*",                     true },
        {"10.1.2.3",               "10.*",                          true },
        {"110.1.2.3",              "10.*",                          false},
        {"video.example.com",      "other.test;*.example.com",      true },
        {"video.example.com",      "other.test *.example.com",      true },
        {"video.example.com",      "other.test, video.example.com", true },
        {"video.example.com",      "http://video.example.com",      true },
        {"video.example.com",      "video.example.com:8080",        true },
        {"intranet",               "<local>",                       true },
        {"intranet.corp",          "<local>",                       false},
        {"10.0.0.1",               "<local>",                       false},
        {"intranet",               "",                              false},
        {"localhost",              "",                              true },
        {"127.0.0.1",              "",                              true },
        {"127.8.9.10",             "",                              true },
        {"::1",                    "",                              true },
        {"127.0.0.1",              "<-loopback>",                   false},
        {"localhost",              "<-loopback>",                   false},
        {"localhost",              "<-loopback>;<local>",           true },
        {"127.0.0.1",              "<-loopback>;127.0.0.*",         true },
        {"2001:db8::1",            "2001:db8::1",                   true },
        {"2001:db8::1",            "[2001:db8::1]",                 true },
        {"video.example.com",      ";;",                            false},
        {"video.example.com",      "*",                             true },
    };
    // The trace shows both the host and the list, since the same host is checked against many
    // lists.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " in \"" + c.list + "\"");
        EXPECT_EQ(http::bypassesSystemList(c.host, c.list), c.bypass);
    }
}

TEST(SystemProxyList, ChoiceHonoursTheBypassListOnlyForSystemSettings) {
    // From "*.intranet" the settings get one proxy for both schemes plus that list as the system
    // bypass.
    http::ProxySettings system = http::systemProxySettings("proxy.corp:8080", "*.intranet");
    EXPECT_EQ(shown(http::proxyFor(system, false, "video.example.com")), "proxy.corp:8080");
    EXPECT_EQ(shown(http::proxyFor(system, true, "video.example.com")), "proxy.corp:8080");
    // files.intranet matches "*.intranet", so it goes direct even though a proxy is set.
    EXPECT_EQ(shown(http::proxyFor(system, false, "files.intranet")), "direct");
    EXPECT_EQ(shown(http::proxyFor(system, true, "127.0.0.1")), "direct");

    // The tool's settings know no loopback rule of their own.
    http::ProxySettings tool;
    // Settings built by hand have no systemBypass, so proxyFor applies neither a list nor the
    // loopback rule.
    tool.forHttp = ProxyAddress{"proxy.corp", 8080};
    EXPECT_EQ(shown(http::proxyFor(tool, false, "127.0.0.1")), "proxy.corp:8080");
}

} // namespace
