#include "cli/proxy_setup.h"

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
        {"nothing set", {}, {}, {}, ""},
        {"http only", {{"http_proxy", "http://p:3128"}}, ProxyAddress{"p", 3128}, {}, ""},
        {"https only", {{"https_proxy", "http://s:3129/"}}, {}, ProxyAddress{"s", 3129}, ""},
        {"upper case", {{"HTTP_PROXY", "u:1"}, {"HTTPS_PROXY", "v:2"}, {"NO_PROXY", "x"}},
         ProxyAddress{"u", 1}, ProxyAddress{"v", 2}, "x"},
        {"lower beats upper",
         {{"http_proxy", "l:1"}, {"HTTP_PROXY", "u:1"}, {"no_proxy", "a"}, {"NO_PROXY", "b"}},
         ProxyAddress{"l", 1}, {}, "a"},
        {"empty lower is unset", {{"http_proxy", ""}, {"HTTP_PROXY", "u:1"}},
         ProxyAddress{"u", 1}, {}, ""},
        {"IPv6 proxy", {{"http_proxy", "http://[::1]:8080"}}, ProxyAddress{"::1", 8080}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProxySetup setup = setUp(c.variables);
        EXPECT_EQ(setup.refusal, "");
        EXPECT_EQ(setup.settings.forHttp, c.forHttp);
        EXPECT_EQ(setup.settings.forHttps, c.forHttps);
        EXPECT_EQ(setup.settings.noProxy, c.noProxy);
    }
}

TEST(ProxySetup, OptionReplacesTheProxyVariablesAndNoProxyOptionEverything) {
    const Variables variables{{"http_proxy", "env:1"}, {"https_proxy", "env:2"},
                              {"no_proxy", "local"}};
    ProxySetup given = setUp(variables, "http://option:3128");
    EXPECT_EQ(given.settings.forHttp, (ProxyAddress{"option", 3128}));
    EXPECT_EQ(given.settings.forHttps, (ProxyAddress{"option", 3128}));
    EXPECT_EQ(given.settings.noProxy, "local");

    ProxySetup none = setUp(variables, std::nullopt, true);
    EXPECT_EQ(none.settings, http::ProxySettings{});
    EXPECT_EQ(none.refusal, "");

    // Variables that the option replaces are not judged.
    ProxySetup badVariable = setUp({{"http_proxy", "ftp://x"}}, "http://option:1");
    EXPECT_EQ(badVariable.refusal, "");
    EXPECT_EQ(setUp({{"http_proxy", "ftp://x"}}, std::nullopt, true).refusal, "");
}

TEST(ProxySetup, UnusableUrlsAreRefusedNamingTheirSourceAndReason) {
    struct Case {
        Variables variables;
        std::optional<std::string> option;
        std::string refusal;
    } cases[] = {
        {{}, "http://p:0", "代理服务器地址无效：--proxy=http://p:0\n端口应为 1 到 65535 的数字"},
        {{{"HTTPS_PROXY", "https://p"}},
         std::nullopt,
         "代理服务器地址无效：HTTPS_PROXY=https://p\n只支持 http:// 代理服务器，如 "
         "http://proxy.example:3128"},
        {{{"http_proxy", "http://u:pw@p:1"}},
         std::nullopt,
         "代理服务器地址无效：http_proxy=http://u:pw@p:1\n暂不支持代理服务器的用户名和密码"},
        {{{"http_proxy", "http://p:1/x\x1b[2J"}},
         std::nullopt,
         "代理服务器地址无效：http_proxy=http://p:1/x?[2J\n代理服务器地址不能含有路径"},
        {{{"http_proxy", "http://[::1:1"}},
         std::nullopt,
         "代理服务器地址无效：http_proxy=http://[::1:1\nIPv6 地址应写在方括号中，如 "
         "http://[::1]:3128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(setUp(c.variables, c.option).refusal, c.refusal);
    }
}

} // namespace
