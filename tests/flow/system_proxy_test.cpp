// The proxy the user set for Windows carries the window's requests: http in whole-address
// form, https through a CONNECT tunnel; the bypass list sends hosts direct, and a proxy that
// asks for a login ends the download at once. The video's host name is one only the test's
// proxy knows, so a request that reaches the server went through the proxy.

#include "flow/flow_fixture.h"

#include "flow/internet_settings.h"
#include "driver/user_input.h"
#include "platform/tls.h"
#include "support/forward_proxy.h"

#include <vector>

namespace flow {
namespace {

using namespace std::chrono_literals;
using testsupport::fileReply;
using testsupport::patternBytes;
using ui::driver::waitUntil;

constexpr const char* proxiedName = "video.swfdl.test";

class SystemProxy : public DownloadFlow {
protected:
    void SetUp() override {
        DownloadFlow::SetUp();
        ASSERT_TRUE(proxy.waitUntilReady());
        proxy.knowName(proxiedName);
        proxy.knowName("secure.swfdl.test");
    }

    std::string port() const { return std::to_string(server.port()); }
    // The server's address under the name only the proxy knows.
    std::string proxiedUrl(const std::string& path) const {
        return "http://" + std::string(proxiedName) + ":" + port() + path;
    }

    // The link, the test folder and a name, as a user enters them.
    [[nodiscard]] bool prepare(const std::string& link) {
        return typeInto("编辑框_分享链接", link) && chooseTestFolder() &&
               typeInto("编辑框_文件名", "片名");
    }

    // The request lines the proxy saw for the target (an address or "host:port").
    std::vector<std::string> linesFor(const std::string& target) const {
        std::vector<std::string> lines;
        for (const testsupport::ProxyRequest& request : proxy.requests())
            if (request.target == target)
                lines.push_back(request.requestLine);
        return lines;
    }

    void downloadCompletes(const std::string& link, const std::string& video) {
        ASSERT_TRUE(startProgram());
        ASSERT_TRUE(prepare(link));
        ASSERT_TRUE(click("按钮_开始下载"));
        HWND box = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
        ASSERT_TRUE(box);
        ASSERT_TRUE(answer(box, IDOK));
        std::optional<std::string> saved = readWholeFile(folder.file("片名.mp4"));
        ASSERT_TRUE(saved);
        EXPECT_TRUE(*saved == video) << "the file arrived whole";
    }

    testsupport::ForwardProxy proxy;
    InternetSettings settings;
};

TEST_F(SystemProxy, FixedProxyCarriesEveryConnectionInWholeAddressForm) {
    const std::string video = patternBytes(60000, 6);
    server.serve(derivedTarget("v"), fileReply(video));
    ASSERT_TRUE(settings.useProxy(proxy.hostAndPort(), "<local>"));

    downloadCompletes(proxiedUrl("/player/e/1/v.swf"), video);

    const std::string address = proxiedUrl(derivedTarget("v"));
    const std::vector<std::string> lines = linesFor(address);
    EXPECT_EQ(lines.size(), 5u) << "the first request and four ranges";
    for (const std::string& line : lines)
        EXPECT_EQ(line, "GET " + address + " HTTP/1.1");
    EXPECT_EQ(server.requestsFor(derivedTarget("v")).size(), lines.size());
}

TEST_F(SystemProxy, BypassListDecidesWhichHostsGoDirect) {
    struct Case {
        const char* bypass;
        bool throughProxy;
    } cases[] = {
        {"",                      false}, // loopback goes direct unless told otherwise
        {"<-loopback>",           true }, // ... and is told otherwise here
        {"<-loopback>;127.0.0.*", false}, // a listed pattern
    };
    const std::string video = patternBytes(1000, 8);
    server.serve(derivedTarget("v"), fileReply(video));
    const std::string address = server.url(derivedTarget("v"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bypass);
        ASSERT_TRUE(settings.useProxy("http=" + proxy.hostAndPort(), c.bypass));
        const std::size_t before = linesFor(address).size();
        DeleteFileA(folder.file("片名.mp4").c_str());

        downloadCompletes(playerLink("v"), video);

        EXPECT_EQ(linesFor(address).size() - before, c.throughProxy ? 1u : 0u);
        app.reset();
    }
}

TEST_F(SystemProxy, ProxyAskingForALoginEndsTheDownloadWithoutRetrying) {
    proxy.answerRequestsWith(
        "HTTP/1.1 407 Proxy Authentication Required\r\n"
        "Proxy-Authenticate: Basic realm=\"corp\"\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(settings.useProxy(proxy.hostAndPort(), ""));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepare(proxiedUrl("/player/e/1/v.swf")));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("下载失败，没有写入任何文件\n代理服务器要求身份验证 (407)，暂不支持",
                             "下载失败", Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(box);
    expectIdle();
    EXPECT_EQ(linesFor(proxiedUrl(derivedTarget("v"))).size(), 1u) << "asked once, not again";
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_TRUE(folder.entries().empty());
}

// Detection on the network and configuration scripts are not followed: the script is never
// fetched, and without a fixed proxy the window connects directly.
TEST_F(SystemProxy, AutomaticConfigurationIsNotFollowed) {
    server.serve("/proxy.pac", fileReply("function FindProxyForURL(url, host) {\n"
                                         "  return \"PROXY " +
                                         proxy.hostAndPort() + "\";\n}\n"));
    const std::string video = patternBytes(1000, 9);
    server.serve(derivedTarget("v"), fileReply(video));
    ASSERT_TRUE(settings.useAutomaticConfiguration(server.url("/proxy.pac")));

    downloadCompletes(playerLink("v"), video);

    EXPECT_TRUE(proxy.requests().empty());
    EXPECT_TRUE(server.requestsFor("/proxy.pac").empty());
}

TEST_F(SystemProxy, HttpsGoesThroughATunnelToTheNamedHost) {
    if (!platform::tlsAvailable())
        GTEST_SKIP() << "this build of the window speaks no TLS";
    SetEnvironmentVariableA("SWFDL_TEST_RETRY_BUDGET", "0");
    // The video address moves to https on a host only the proxy knows. Whether TLS then
    // succeeds inside the tunnel is the TLS tests' business; here the tunnel is asked for.
    const std::string secure = "secure.swfdl.test:" + port();
    server.serve(derivedTarget("v"),
                 testsupport::redirectReply(308, "https://" + secure + "/v.mp4"));
    ASSERT_TRUE(
        settings.useProxy("http=" + proxy.hostAndPort() + ";https=" + proxy.hostAndPort(), ""));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepare(proxiedUrl("/player/e/1/v.swf")));
    ASSERT_TRUE(click("按钮_开始下载"));
    ASSERT_TRUE(waitUntil([&] { return !linesFor(secure).empty(); }, 20s))
        << "the proxy was asked for a tunnel";
    EXPECT_EQ(linesFor(secure).front(), "CONNECT " + secure + " HTTP/1.1");
    EXPECT_EQ(linesFor(proxiedUrl(derivedTarget("v"))).size(), 1u) << "http in whole-address form";
}

} // namespace
} // namespace flow
