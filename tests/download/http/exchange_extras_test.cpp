// The user's header lines and cookies on the wire: on the first request, on range
// requests and their retries, and after a redirect to another host.

#include "download/http/cookie_file.h"
#include "download/http/exchange_fixture.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using http::ExchangeResult;
using testsupport::ScriptedServer;

// Two scripted servers on the loopback. server is reached by its numeric address and cdn by the
// name cdn.test through the lookup hook, so they count as different hosts for cookies and for the
// Authorization line.
class ExchangeExtras : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.waitUntilReady());
        ASSERT_TRUE(cdn.waitUntilReady());
        // Another name for the second server: cookies and logins tell hosts by name.
        settings.lookupHost = [](const std::string& name) {
            // Only cdn.test should ever be looked up. The first server's address is a numeric
            // literal and needs no lookup.
            EXPECT_EQ(name, "cdn.test");
            // Every lookup answers with the IPv4 loopback, where the cdn server is then reached on
            // its own port.
            return platform::LookupResult{{platform::IpAddress::ipv4Loopback()}};
        };
        // Tab-separated cookie file lines: domain, subdomain flag, path, secure flag, expiry, name
        // and value. sid belongs to the first server only and edge to cdn.test and below. safe is
        // Secure, so it must never go out over these plain http connections.
        const std::string cookies = "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tmine\n"
                                    ".cdn.test\tTRUE\t/\tFALSE\t0\tedge\tok\n"
                                    "127.0.0.1\tFALSE\t/\tTRUE\t0\tsafe\tno\n";
        extras.cookies = http::parseCookieFile(cookies).cookies;
        // User-Agent must replace the default one, which the tests check by looking for "Mozilla".
        // Authorization must stay with the first host.
        extras.headers = {
            {"X-Token",       "t1"                        },
            {"User-Agent",    "Player/2"                  },
            {"Referer",       "https://site.example/watch"},
            {"Authorization", "Bearer secret"             }
        };
    }

    // Builds the session for the address and attaches the extras. SetUp must have run first, since
    // that is where extras is filled.
    http::HttpSession sessionWithExtras(const std::string& address) {
        http::HttpSession session = testsupport::sessionFor(address);
        http::useRequestExtras(session, extras);
        return session;
    }

    ScriptedServer server;
    ScriptedServer cdn;
    http::RequestExtras extras;
    testsupport::RecordingObserver observer;
    http::ExchangeSettings settings = testsupport::quickSettings();
    http::OpenReply reply;
};

TEST_F(ExchangeExtras, EveryRequestToTheFirstHostCarriesTheLinesAndCookies) {
    server.serve("/a.mp4", testsupport::fileReply(testsupport::patternBytes(40000)));
    http::HttpSession session = sessionWithExtras(server.url("/a.mp4"));

    ASSERT_EQ(http::sendFirstRequest(session, settings, observer, reply), ExchangeResult::success)
        << observer.all();
    // Two range requests: the second is what a retry sends.
    for (std::int64_t position : {20000, 30000})
        ASSERT_EQ(http::sendRangeRequest(session, position, settings, observer, reply),
                  ExchangeResult::success)
            << observer.all();

    // Three requests are expected: the first request and the two range requests.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        SCOPED_TRACE(request.raw);
        EXPECT_EQ(request.header("X-Token"), "t1");
        EXPECT_EQ(request.header("User-Agent"), "Player/2");
        EXPECT_EQ(request.header("Referer"), "https://site.example/watch");
        EXPECT_EQ(request.header("Authorization"), "Bearer secret");
        EXPECT_EQ(request.header("Cookie"), "sid=mine"); // the Secure one never over http
        EXPECT_EQ(request.raw.find("Mozilla"), std::string::npos);
    }
    EXPECT_EQ(requests[2].rangeStart, 30000);
    // The Authorization value must not appear in any log line.
    EXPECT_EQ(observer.all().find("secret"), std::string::npos) << observer.all();
}

TEST_F(ExchangeExtras, AnotherHostGetsNeitherTheLoginNorTheFirstHostsCookies) {
    server.serve("/a.mp4", testsupport::redirectReply(
                               302, "http://cdn.test:" + std::to_string(cdn.port()) + "/b.mp4"));
    cdn.serve("/b.mp4", testsupport::fileReply(testsupport::patternBytes(40000)));
    http::HttpSession session = sessionWithExtras(server.url("/a.mp4"));

    ASSERT_EQ(http::sendFirstRequest(session, settings, observer, reply), ExchangeResult::success)
        << observer.all();
    ASSERT_EQ(http::sendRangeRequest(session, 20000, settings, observer, reply),
              ExchangeResult::success)
        << observer.all();

    // The first server sees only the request that was redirected; every later request goes to cdn.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Cookie"), "sid=mine");
    const auto moved = cdn.requests();
    ASSERT_EQ(moved.size(), 2u);
    for (const auto& request : moved) {
        SCOPED_TRACE(request.raw);
        EXPECT_EQ(request.header("X-Token"), "t1");
        EXPECT_EQ(request.header("User-Agent"), "Player/2");
        EXPECT_EQ(request.header("Referer"), "https://site.example/watch");
        // The login header is dropped once the host changes, while the other user lines still
        // follow the redirect.
        EXPECT_EQ(request.header("Authorization"), "");
        EXPECT_EQ(request.header("Cookie"), "edge=ok"); // the file's rules name this host
        EXPECT_EQ(request.raw.find("mine"), std::string::npos);
        EXPECT_EQ(request.raw.find("secret"), std::string::npos);
    }
    EXPECT_EQ(moved[1].rangeStart, 20000);
}

TEST_F(ExchangeExtras, ACookieLineOfTheUserReplacesTheJarsAndStaysWithItsHost) {
    // A typed Cookie line that is used instead of the jar's line on the first host.
    extras.headers = {
        {"Cookie", "typed=1"}
    };
    server.serve("/a.mp4", testsupport::redirectReply(
                               302, "http://cdn.test:" + std::to_string(cdn.port()) + "/b.mp4"));
    cdn.serve("/b.mp4", testsupport::fileReply(testsupport::patternBytes(1000)));
    http::HttpSession session = sessionWithExtras(server.url("/a.mp4"));

    ASSERT_EQ(http::sendFirstRequest(session, settings, observer, reply), ExchangeResult::success)
        << observer.all();

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Cookie"), "typed=1");
    // Searches for a second "Cookie:" after the first one, so the jar's own line must not be added
    // next to the typed one.
    EXPECT_EQ(
        server.requests()[0].raw.find("Cookie:", server.requests()[0].raw.find("Cookie:") + 1),
        std::string::npos);
    ASSERT_EQ(cdn.requests().size(), 1u);
    // The redirected host gets the jar's cookie for it, not the typed line.
    EXPECT_EQ(cdn.requests()[0].header("Cookie"), "edge=ok");
}

} // namespace
