#include "cli/proxy_setup.h"
#include "cli/hidden_password.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using http::ProxyAddress;
using Variables = std::map<std::string, std::string, std::less<>>;

ProxySetup setUp(const Variables& variables, const std::optional<std::string>& option = {},
                 bool noProxy = false) {
    return setUpProxies(option, noProxy, [&variables](std::string_view name) {
        auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    });
}

TEST(ProxySetup, VariablesGiveEachSchemeItsProxyLowerCaseFirst) {
    struct Case {
        const char* label;
        Variables variables;
        std::optional<ProxyAddress> forHttp;
        std::optional<ProxyAddress> forHttps;
        std::string noProxy;
    } cases[] = {
        {"nothing set",                                                            {},                                    {},                        {},                      ""},
        {"http only",                                                              {{"http_proxy", "http://p:3128"}},     ProxyAddress{"p", 3128},   {},                      ""},
        {"https only",                                                             {{"https_proxy", "http://s:3129/"}},   {},                        ProxyAddress{"s", 3129}, ""},
 // Under CGI a request's "Proxy:" header arrives as HTTP_PROXY: never read.
        {"upper case",
         {{"HTTP_PROXY", "u:1"}, {"HTTPS_PROXY", "v:2"}, {"NO_PROXY", "x"}},
         {},
         ProxyAddress{"v", 2},
         "x"                                                                                                                                                                    },
        {"lower beats upper",
         {{"http_proxy", "l:1"},
          {"HTTP_PROXY", "u:1"},
          {"https_proxy", "s:2"},
          {"HTTPS_PROXY", "v:2"},
          {"no_proxy", "a"},
          {"NO_PROXY", "b"}},
         ProxyAddress{"l", 1},
         ProxyAddress{"s", 2},
         "a"                                                                                                                                                                    },
        {"empty lower is unset",
         {{"http_proxy", ""},
          {"HTTP_PROXY", "u:1"},
          {"https_proxy", ""},
          {"HTTPS_PROXY", "v:2"},
          {"no_proxy", ""},
          {"NO_PROXY", "b"}},
         {},
         ProxyAddress{"v", 2},
         "b"                                                                                                                                                                    },
        {"unusable upper case HTTP_PROXY is not judged either",
         {{"HTTP_PROXY", "http://u:secret@evil:1"}},
         {},
         {},
         ""                                                                                                                                                                     },
        {"IPv6 proxy",                                                             {{"http_proxy", "http://[::1]:8080"}}, ProxyAddress{"::1", 8080}, {},                      ""},
        {"all_proxy serves every scheme",
         {{"all_proxy", "a:1"}},
         ProxyAddress{"a", 1},
         ProxyAddress{"a", 1},
         ""                                                                                                                                                                     },
        {"ALL_PROXY too",                                                          {{"ALL_PROXY", "A:2"}},                ProxyAddress{"A", 2},      ProxyAddress{"A", 2},    ""},
        {"a scheme's own variable comes first, lower-case all_proxy before upper",
         {{"all_proxy", "a:1"}, {"ALL_PROXY", "A:2"}, {"HTTPS_PROXY", "v:2"}},
         ProxyAddress{"a", 1},
         ProxyAddress{"v", 2},
         ""                                                                                                                                                                     },
        {"all_proxy names a SOCKS proxy with a login",
         {{"all_proxy", "socks5h://me:p%40ss@gate:9050"}},
         ProxyAddress{"gate", 9050, http::ProxyKind::socks5h, http::ProxyLogin{"me", "p@ss"}},
         ProxyAddress{"gate", 9050, http::ProxyKind::socks5h, http::ProxyLogin{"me", "p@ss"}},
         ""                                                                                                                                                                     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProxySetup setup = setUp(c.variables);
        EXPECT_EQ(setup.refusal, "");
        EXPECT_EQ(setup.settings.unusableForHttp, "");
        EXPECT_EQ(setup.settings.unusableForHttps, "");
        EXPECT_EQ(setup.settings.forHttp, c.forHttp);
        EXPECT_EQ(setup.settings.forHttps, c.forHttps);
        EXPECT_EQ(setup.settings.noProxy, c.noProxy);
    }
}

TEST(ProxySetup, OptionReplacesTheProxyVariablesAndNoProxyOptionEverything) {
    const Variables variables{
        {"http_proxy",  "env:1"},
        {"https_proxy", "env:2"},
        {"no_proxy",    "local"}
    };
    ProxySetup given = setUp(variables, "http://option:3128");
    EXPECT_EQ(given.settings.forHttp, (ProxyAddress{"option", 3128}));
    EXPECT_EQ(given.settings.forHttps, (ProxyAddress{"option", 3128}));
    EXPECT_EQ(given.settings.noProxy, "local");

    ProxySetup none = setUp(variables, std::nullopt, true);
    EXPECT_EQ(none.settings, http::ProxySettings{});
    EXPECT_EQ(none.refusal, "");

    // Variables that the option replaces are not judged.
    ProxySetup badVariable = setUp(
        {
            {"http_proxy", "ftp://x"}
    },
        "http://option:1");
    EXPECT_EQ(badVariable.refusal, "");
    EXPECT_EQ(setUp(
                  {
                      {"http_proxy", "ftp://x"}
    },
                  std::nullopt, true)
                  .refusal,
              "");
}

TEST(ProxySetup, UnusableOptionIsRefusedNamingItAndTheReasonWithoutThePassword) {
    struct Case {
        std::string option;
        std::string refusal;
    } cases[] = {
        {"http://p:0",        "代理服务器地址无效：--proxy=http://p:0\n端口应为 1 到 65535 的数字"},
        {"http://u:pw@p:0",
         "代理服务器地址无效：--proxy=http://u:****@p:0\n端口应为 1 到 65535 的数字"              },
        {"http://u:pw%4@p:1",
         "代理服务器地址无效：--proxy=http://u:****@p:1\n用户名为空、百分号转义有误，或 SOCKS "
         "代理的用户名或密码超过 255 字节"                                                             },
        {"u:p@ss/w:rd@p:1/x",
         "代理服务器地址无效：--proxy=u:****@p:1/x\n代理服务器地址不能含有路径"              },
        {"https://u:pw@p",
         "代理服务器地址无效：--proxy=https://u:****@p\n只支持 http://、socks5:// "
         "和 socks5h:// 代理服务器，如 http://proxy.example:3128"                                           },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        ProxySetup setup = setUp({}, c.option);
        EXPECT_EQ(setup.refusal, c.refusal);
        EXPECT_EQ(setup.refusal.find("pw"), std::string::npos);
    }
}

// A variable is judged only for the addresses that need it: one whose URL cannot be used
// refuses those addresses with one line (no password in it) and leaves the others alone.
TEST(ProxySetup, UnusableVariableRefusesOnlyTheAddressesThatNeedIt) {
    const std::string login =
        "代理服务器地址无效：https_proxy=http://u:****@p:1"
        "（用户名为空、百分号转义有误，或 SOCKS 代理的用户名或密码超过 255 字节）";
    struct Case {
        const char* label;
        Variables variables;
        std::string address;
        std::string refusal;
    } cases[] = {
        {"https variable, http address",
         {{"https_proxy", "http://u:pw%zz@p:1"}},
         "http://video.example/v.mp4",                                                             ""                                                                                                      },
        {"https variable, https address",
         {{"https_proxy", "http://u:pw%zz@p:1"}},
         "https://video.example/v.mp4",                                                            login                                                                                                   },
        {"upper-case https variable",
         {{"HTTPS_PROXY", "socks4://p:1080"}},
         "https://video.example/v.mp4",                                                            "代理服务器地址无效：HTTPS_PROXY=socks4://p:1080（只支持 http://、socks5:// 和 socks5h:// "
         "代理服务器，如 http://proxy.example:3128）"                                                                                                       },
        {"http variable, https address",
         {{"http_proxy", "ftp://x"}},
         "https://video.example/v.mp4",                                                            ""                                                                                                      },
        {"http variable, http address",
         {{"http_proxy", "http://p:1/x\x1b[2J"}},
         "http://video.example/v.mp4",                                                             "代理服务器地址无效：http_proxy=http://p:1/x?[2J（代理服务器地址不能含有路径）"},
        {"http variable, bracket fault",
         {{"http_proxy", "http://[::1:1"}},
         "HTTP://video.example/v.mp4",                                                             "代理服务器地址无效：http_proxy=http://[::1:1（IPv6 地址应写在方括号中，如 "
         "http://[::1]:3128）"                                                                                                                                      },
        {"host excluded by no_proxy",
         {{"https_proxy", "http://u:pw%zz@p:1"}, {"no_proxy", "video.example"}},
         "https://cdn.video.example/v.mp4",                                                        ""                                                                                                      },
        {"host not excluded by no_proxy",
         {{"https_proxy", "http://u:pw%zz@p:1"}, {"no_proxy", "other.example"}},
         "https://video.example:8443/v.mp4",                                                       login                                                                                                   },
        {"no address at all",                  {{"http_proxy", "ftp://x"}},      "not an address", ""                                                                                                      },
        {"an address the tool refuses anyway", {{"http_proxy", "ftp://x"}},      "ftp://a/v.mp4",  ""                                                                                                      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProxySetup setup = setUp(c.variables);
        EXPECT_EQ(setup.refusal, "");
        EXPECT_EQ(unusableProxyRefusal(setup.settings, c.address), c.refusal);
        EXPECT_FALSE(setup.settings.forHttp);
        EXPECT_FALSE(setup.settings.forHttps);
    }
}

TEST(HiddenPassword, MasksWhatFollowsTheUserUpToTheLastAt) {
    struct Case {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://user:secret@host:3128",  "http://user:****@host:3128" },
        {"http://user:secret@host:3128/", "http://user:****@host:3128/"},
        {"user:secret@host",              "user:****@host"             },
        {"http://u:se@cr/et:x@host",      "http://u:****@host"         },
        {"http://user:@host",             "http://user:****@host"      },
        {"http://user@host:1",            "http://user@host:1"         },
        {"socks5h://me:p%40ss@gate:9050", "socks5h://me:****@gate:9050"},
        {"http://host:1/path",            "http://host:1/path"         },
        {"http://host:1/a@b",             "http://host:****@b"         }, // too much hidden rather than too little
        {"",                              ""                           },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(withPasswordHidden(c.url), c.shown);
    }
}

} // namespace
