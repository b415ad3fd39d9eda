// The built tool through proxies that want a login and through SOCKS5 proxies: the
// project's forward proxy asking for Basic authorization, and Debian's SOCKS5 server
// (danted) with and without a login, to nginx over http and https.

#include "child_process.h"
#include "support/dante_peer.h"
#include "support/forward_proxy.h"
#include "support/nginx_peer.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using testsupport::DantePeer;
using testsupport::ForwardProxy;
using testsupport::NginxPeer;

// Runs the built tool against two nginx servers, one plain and one on TLS, which serve the same
// file of a mebibyte and five bytes. The downloads go through the project's forward proxy with a
// Basic login, and through danted with and without a login. SetUpTestSuite builds the
// certificates, the content and both servers once, keeps them in static pointers and records in
// started_ whether all of them came up, and every SetUp then fails the test if they did not. fetch
// adds the shared options in front of each test's own; fetchedWhole and refusedWith judge the
// result, the latter also checking that no form of the password shows. SwfdlDante adds a skip when
// danted is missing and helpers that build the proxy and target addresses.
constexpr auto toolTimeout = 60s;
const std::string user = "swfdl-proxy-user";
// The secret holds ':', '@' and '/', each of which would end or split the login part of a URL, so
// URLs carry escapedSecret, its percent-encoded form, and the tool must decode it before it can
// log in.
const std::string secret = "pa:ss@w/rd";
const std::string escapedSecret = "pa%3Ass%40w%2Frd";
const std::string wrongSecret = "not-the-secret";
// Known to danted alone: a name the tool's own resolver cannot find.
const std::string onlyProxyName = "video.only-proxy.test";

class SwfdlProxyLogin : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Any proxy variable inherited from the shell would route or bypass every run, so they are
        // cleared and --proxy is the only proxy, except where a test sets all_proxy itself.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        // The file of a mebibyte splits into parts: range requests go through the proxy too.
        ::setenv("SWFDL_TEST_SMALLEST_PART", "1", 1);
        // The objects live on the heap behind statics so that the servers start once per suite; a
        // failed step is kept in started_ and reported by each test's SetUp instead of here.
        certificates_ = new testsupport::TestCertificates;
        content_ = new std::string(testsupport::patternBytes(1024 * 1024 + 5, 11));
        plain_ = new NginxPeer;
        secure_ = new NginxPeer;
        secure_->useTls(certificates_->good().certificate, certificates_->good().key);
        // && stops at the first failing step, so a failed certificate build leaves both servers
        // unstarted.
        started_ = certificates_->made() && plain_->addFile("f.bin", *content_) &&
                   secure_->addFile("f.bin", *content_) && plain_->start() && secure_->start();
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete secure_;
        delete content_;
        delete certificates_;
    }
    void SetUp() override {
        // Checked before started_, so a machine without nginx gets the install hint rather than a
        // bare start failure.
        ASSERT_TRUE(NginxPeer::installed()) << "nginx is missing: run scripts/install-deps.sh";
        ASSERT_TRUE(started_) << certificates_->log() << plain_->errorLog();
    }

    RunOutput fetch(std::vector<std::string> args) {
        // Every run writes to the temp folder under the name x, with -n 3 and the test CA trusted,
        // so the https server's certificate verifies through any proxy.
        args.insert(args.begin(), {"-d", dir_.path(), "--url", "-o", "x", "-n", "3",
                                   "--ca-certificate", certificates_->caFile()});
        return runProcess(SWFDL_TOOL, args, toolTimeout);
    }
    testing::AssertionResult fetchedWhole(const RunOutput& result) {
        if (!result.finished || result.exitStatus != 0)
            return testing::AssertionFailure()
                   << "status " << result.exitStatus << ": " << result.err;
        // The tool saves "-o x" as x.mp4; the file is compared first and then removed, so the next
        // fetch in the same test starts with no earlier output.
        std::string difference = testsupport::fileDifference(dir_.file("x.mp4"), *content_);
        std::remove(dir_.file("x.mp4").c_str());
        if (!difference.empty())
            return testing::AssertionFailure() << difference;
        return testing::AssertionSuccess();
    }
    // Whether the run failed at once with this reason, the password nowhere in its output.
    testing::AssertionResult refusedWith(const RunOutput& result, const std::string& reason) {
        // A run cut off by the timeout (finished false) counts as a failure here, just like one
        // that succeeded.
        if (!result.finished || result.exitStatus == 0)
            return testing::AssertionFailure() << "status " << result.exitStatus;
        const std::string seen = result.out + result.err;
        if (seen.find(reason) == std::string::npos)
            return testing::AssertionFailure() << "no \"" << reason << "\" in " << seen;
        // The wrong password is searched for too, since refused runs carry it in their proxy URL.
        for (const std::string& word : {secret, escapedSecret, wrongSecret})
            if (seen.find(word) != std::string::npos)
                return testing::AssertionFailure() << "the password shows: " << seen;
        return testing::AssertionSuccess();
    }

    testsupport::TempFolder dir_;
    static testsupport::TestCertificates* certificates_;
    static std::string* content_;
    static NginxPeer* plain_;
    static NginxPeer* secure_;
    static bool started_;
};

testsupport::TestCertificates* SwfdlProxyLogin::certificates_ = nullptr;
std::string* SwfdlProxyLogin::content_ = nullptr;
NginxPeer* SwfdlProxyLogin::plain_ = nullptr;
NginxPeer* SwfdlProxyLogin::secure_ = nullptr;
bool SwfdlProxyLogin::started_ = false;

TEST_F(SwfdlProxyLogin, BasicLoginOpensTheTestProxyForWholeAddressRequestsAndTunnels) {
    ForwardProxy proxy;
    ASSERT_TRUE(proxy.waitUntilReady());
    // Set after the proxy is ready; from here on, a request without the right login gets 407.
    proxy.requireLogin(user, secret);
    const std::string withLogin =
        "http://" + user + ":" + escapedSecret + "@" + proxy.hostAndPort();

    // The plain address goes to the proxy as a whole-address request, and the https one through a
    // CONNECT tunnel.
    for (const std::string& address : {plain_->url("/f.bin"), secure_->url("/f.bin")}) {
        SCOPED_TRACE(address);
        const RunOutput run = fetch({"-v", "--proxy", withLogin, address});
        EXPECT_TRUE(fetchedWhole(run));
        EXPECT_EQ((run.out + run.err).find(escapedSecret), std::string::npos);
        EXPECT_EQ((run.out + run.err).find(secret), std::string::npos);
    }
    const auto seen = proxy.requests();
    // Two runs, each split into ranged parts, give at least four proxied requests.
    ASSERT_GE(seen.size(), 4u);
    bool tunnelled = false;
    for (const testsupport::ProxyRequest& request : seen) {
        // Each request, CONNECT included, must carry the login; sending it only on the first
        // request would fail this check.
        EXPECT_NE(request.raw.find("\r\nProxy-Authorization: Basic "), std::string::npos)
            << request.raw;
        tunnelled = tunnelled || request.method == "CONNECT";
    }
    EXPECT_TRUE(tunnelled);
}

TEST_F(SwfdlProxyLogin, RefusedOrMissingBasicLoginNamesTheProxyAndNotThePassword) {
    ForwardProxy proxy;
    ASSERT_TRUE(proxy.waitUntilReady());
    proxy.requireLogin(user, secret);
    // The tool names the proxy as host:port in square brackets.
    const std::string named = "[" + proxy.hostAndPort() + "]";
    for (const std::string& address : {plain_->url("/f.bin"), secure_->url("/f.bin")}) {
        SCOPED_TRACE(address);
        // A wrong password and no login both get 407 but give different messages: refused
        // credentials versus authentication required.
        EXPECT_TRUE(refusedWith(
            fetch({"--proxy", "http://" + user + ":" + wrongSecret + "@" + proxy.hostAndPort(),
                   address}),
            "代理服务器 " + named + " 拒绝了用户名和密码 (407)"));
        EXPECT_TRUE(refusedWith(fetch({"--proxy", proxy.url(), address}),
                                "代理服务器 " + named + " 要求身份验证 (407)"));
    }
    // The variable's password is not shown either.
    ::setenv("all_proxy",
             ("http://" + user + ":" + wrongSecret + "@" + proxy.hostAndPort()).c_str(), 1);
    // The login here comes from all_proxy rather than --proxy, and -v widens the output that must
    // not show it.
    const RunOutput fromVariable = fetch({"-v", plain_->url("/f.bin")});
    ::unsetenv("all_proxy");
    // Only the tail of the message is checked, so the test does not depend on how a proxy from the
    // variable is named.
    EXPECT_TRUE(refusedWith(fromVariable, "拒绝了用户名和密码 (407)"));
}

class SwfdlDante : public SwfdlProxyLogin {
protected:
    void SetUp() override {
        // The base checks run first, so a nginx failure is reported before danted can cause a
        // skip.
        SwfdlProxyLogin::SetUp();
        if (!DantePeer::installed())
            GTEST_SKIP() << "danted is missing: run scripts/install-deps.sh";
    }
    // "socks5://…@127.0.0.1:port" of the peer.
    static std::string proxyUrl(const std::string& scheme, const DantePeer& peer,
                                const std::string& login = {}) {
        // login carries its own trailing '@', so the empty default gives an address without a
        // login.
        return scheme + "://" + login + "127.0.0.1:" + std::to_string(peer.port());
    }
    static std::string byName(const NginxPeer& server) {
        const std::string url = server.url("/f.bin");
        const std::size_t host = url.find("127.0.0.1");
        return url.substr(0, host) + onlyProxyName + url.substr(host + 9);
    }
};

TEST_F(SwfdlDante, WithoutLoginCarriesHttpAndHttpsAndHandsNamesOnWithSocks5h) {
    DantePeer dante;
    dante.knowName(onlyProxyName);
    const bool started = dante.start();
    // Without root, a failed start only skips the test; as root, danted must start.
    if (!started && ::geteuid() != 0)
        GTEST_SKIP() << dante.problem();
    ASSERT_TRUE(started) << dante.problem();

    // With a numeric address, socks5 and socks5h must both carry the plain and the TLS download.
    for (const std::string scheme : {"socks5", "socks5h"})
        for (const std::string& address : {plain_->url("/f.bin"), secure_->url("/f.bin")}) {
            SCOPED_TRACE(scheme + " " + address);
            EXPECT_TRUE(fetchedWhole(fetch({"--proxy", proxyUrl(scheme, dante), address})))
                << dante.log();
        }
    // The name only the proxy knows: handed on by socks5h, not found here by socks5.
    EXPECT_TRUE(fetchedWhole(fetch({"--proxy", proxyUrl("socks5h", dante), byName(*plain_)})))
        << dante.log();
    // socks5 resolves the name on this side, where it is unknown, so the run fails with the tool's
    // name-resolution error.
    const RunOutput local = fetch({"--proxy", proxyUrl("socks5", dante), byName(*plain_)});
    ASSERT_TRUE(local.finished);
    EXPECT_NE(local.exitStatus, 0);
    EXPECT_NE(local.err.find("解析域名 [" + onlyProxyName + "]出错"), std::string::npos)
        << local.err;
    // all_proxy serves https too.
    ::setenv("all_proxy", proxyUrl("socks5h", dante).c_str(), 1);
    const RunOutput fromVariable = fetch({secure_->url("/f.bin")});
    ::unsetenv("all_proxy");
    EXPECT_TRUE(fetchedWhole(fromVariable));
}

// dante checks a login against the system's users: its own mount namespace gives it a
// user file with the test's user, the machine's files untouched.
TEST_F(SwfdlDante, LoginIsCheckedAndARefusedOneIsNamedWithoutThePassword) {
    DantePeer dante;
    dante.requireLogin(user, secret);
    const bool started = dante.start();
    if (!started && ::geteuid() != 0)
        GTEST_SKIP() << dante.problem();
    ASSERT_TRUE(started) << dante.problem();
    // The escaped form is used, as in the Basic test, so the tool must decode it before handing
    // the login to danted.
    const std::string login = user + ":" + escapedSecret + "@";

    for (const std::string& address : {plain_->url("/f.bin"), secure_->url("/f.bin")}) {
        SCOPED_TRACE(address);
        const RunOutput run = fetch({"-v", "--proxy", proxyUrl("socks5h", dante, login), address});
        EXPECT_TRUE(fetchedWhole(run)) << dante.log();
        EXPECT_EQ((run.out + run.err).find(escapedSecret), std::string::npos);
    }
    // The SOCKS messages name the proxy by the address and port it was reached at.
    const std::string named = "[127.0.0.1:" + std::to_string(dante.port()) + "]";
    // Without the 407 that the HTTP proxy case gives, the refused and missing logins are told
    // apart only by their wording.
    EXPECT_TRUE(
        refusedWith(fetch({"--proxy", proxyUrl("socks5", dante, user + ":" + wrongSecret + "@"),
                           plain_->url("/f.bin")}),
                    "SOCKS 代理 " + named + " 拒绝了用户名和密码"));
    EXPECT_TRUE(refusedWith(fetch({"--proxy", proxyUrl("socks5", dante), plain_->url("/f.bin")}),
                            "SOCKS 代理 " + named + " 要求身份验证"));
}

} // namespace
