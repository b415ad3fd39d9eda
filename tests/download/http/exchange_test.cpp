#include "download/http/exchange_fixture.h"
#include "download/http/http_texts.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using http::ExchangeResult;
using http::LogLevel;
using testsupport::quickSettings;
using testsupport::RecordingObserver;
using testsupport::ReplyScript;
using testsupport::ScriptedServer;
using testsupport::sessionFor;

constexpr const char* agent = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.waitUntilReady()); }

    std::string hostText() const { return "127.0.0.1:" + std::to_string(server.port()); }

    ExchangeResult first(http::HttpSession& session) {
        return http::sendFirstRequest(session, settings, observer, reply);
    }

    ScriptedServer server;
    RecordingObserver observer;
    http::ExchangeSettings settings = quickSettings();
    http::OpenReply reply;
};

// Reads what is left of a reply's body of size bytes; false on a failure or silence.
bool readBodyToItsEnd(http::OpenReply& reply, std::size_t size) {
    std::string body = reply.body;
    char piece[4096];
    for (auto deadline = std::chrono::steady_clock::now() + 2s; body.size() < size;) {
        platform::IoResult result = reply.stream.receive(piece, sizeof piece);
        if (result.bytes > 0)
            body.append(piece, static_cast<std::size_t>(result.bytes));
        else if (!result.wouldBlock() || std::chrono::steady_clock::now() > deadline)
            return false;
        else
            reply.stream.waitReadable(10ms);
    }
    return body.size() == size;
}

TEST_F(ExchangeTest, LastingRequestsAskToKeepTheConnectionAndLearnWhereTheBodyEnds) {
    const std::string content = testsupport::patternBytes(3000);
    ReplyScript lasting = testsupport::fileReply(content);
    lasting.seemsLasting = true;
    server.serve("/lasting.mp4", lasting);
    server.serve("/closing.mp4", testsupport::fileReply(content));
    settings.lasting = true;

    http::HttpSession closing = sessionFor(server.url("/closing.mp4"));
    ASSERT_EQ(first(closing), ExchangeResult::success) << observer.all();
    EXPECT_FALSE(reply.lastsUntil); // "Connection: close"

    http::HttpSession session = sessionFor(server.url("/lasting.mp4"));
    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    EXPECT_EQ(reply.lastsUntil, 3000);
    EXPECT_NE(server.requests().back().raw.find("\r\nConnection: keep-alive\r\n\r\n"),
              std::string::npos);
    ASSERT_TRUE(readBodyToItsEnd(reply, content.size()));

    // The server has closed the connection meanwhile: a new one carries the request.
    ASSERT_EQ(
        http::sendRangeRequest(session, http::RangeAsk{1000, 1999, {}}, settings, observer, reply),
        ExchangeResult::success)
        << observer.all();
    EXPECT_EQ(observer.errorCount(), 0u) << observer.all();
    EXPECT_EQ(reply.lastsUntil, 2000);
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_NE(server.requests().back().raw.find("Range: bytes=1000-1999\r\n"), std::string::npos);
    ASSERT_TRUE(readBodyToItsEnd(reply, 1000));
}

TEST_F(ExchangeTest, IdleConnectionThatReceivedAnUnaskedReplyIsNotUsed) {
    const std::string content = testsupport::patternBytes(3000);
    ReplyScript lasting = testsupport::fileReply(content);
    lasting.seemsLasting = true;
    lasting.unaskedAfterReply =
        "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    server.serve("/v.mp4", lasting);
    settings.lasting = true;
    http::HttpSession session = sessionFor(server.url("/v.mp4"));
    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    ASSERT_TRUE(readBodyToItsEnd(reply, content.size()));
    ASSERT_EQ(reply.stream.waitReadable(2s), platform::WaitResult::ready);

    ASSERT_EQ(
        http::sendRangeRequest(session, http::RangeAsk{1000, 1999, {}}, settings, observer, reply),
        ExchangeResult::success)
        << observer.all();
    EXPECT_EQ(observer.errorCount(), 0u) << observer.all();
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_TRUE(readBodyToItsEnd(reply, 1000));
}

TEST_F(ExchangeTest, ClosedRangeAnsweredWithAnotherEndIsNotKept) {
    ReplyScript shorter = testsupport::fileReply(testsupport::patternBytes(3000));
    shorter.contentRange = "bytes 1000-1499/3000";
    server.serveSequence("/v.mp4",
                         {testsupport::fileReply(testsupport::patternBytes(3000)), shorter});
    settings.lasting = true;
    http::HttpSession session = sessionFor(server.url("/v.mp4"));
    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    reply.stream.close();
    EXPECT_EQ(
        http::sendRangeRequest(session, http::RangeAsk{1000, 1999, {}}, settings, observer, reply),
        ExchangeResult::fatal);
    EXPECT_EQ(observer.errorCount(), 1u) << observer.all();
}

// The file's size comes from the partial reply's Content-Range; where the part ends is
// known over lasting connections even when the server closes the connection after it.
TEST_F(ExchangeTest, FirstRequestForAPartLearnsTheSizeAndWhereThePartEnds) {
    server.serve("/p.bin", testsupport::fileReply(testsupport::patternBytes(60000)));
    for (bool lasting : {false, true}) {
        SCOPED_TRACE(lasting);
        settings.lasting = lasting;
        http::HttpSession session = sessionFor(server.url("/p.bin"));
        ASSERT_EQ(http::sendFirstRequest(session, http::RangeAsk{0, 24999, {}}, settings, observer,
                                         reply),
                  ExchangeResult::success)
            << observer.all();
        EXPECT_NE(server.requests().back().raw.find("\r\nRange: bytes=0-24999\r\n"),
                  std::string::npos);
        EXPECT_EQ(session.totalSize, 60000);
        EXPECT_EQ(session.rangeAnswer, http::FirstRangeAnswer::partial);
        EXPECT_EQ(session.firstRange.last, 24999);
        EXPECT_FALSE(reply.lastsUntil); // "Connection: close"
        EXPECT_EQ(reply.partEnd, lasting ? std::optional<std::int64_t>(25000) : std::nullopt);
        reply.stream.close();
    }
}

TEST_F(ExchangeTest, FirstRequestIsSentByteForByteAndGivesSizeAndBody) {
    std::string content = testsupport::patternBytes(3000);
    server.serve("/v/a%20b.mp4", testsupport::fileReply(content));
    http::HttpSession session = sessionFor(server.url("/v/a b.mp4"));

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "GET /v/a%20b.mp4 HTTP/1.1\r\n"
                                        "Host: " +
                                            hostText() +
                                            "\r\n"
                                            "Accept: */*\r\n"
                                            "Referer: http://" +
                                            hostText() + "/v\r\n" + agent +
                                            "Pragma: no-cache\r\n"
                                            "Cache-Control: no-cache\r\n"
                                            "Connection: close\r\n\r\n");
    EXPECT_EQ(session.totalSize, 3000);
    EXPECT_EQ(session.connectedAddress->port, server.port());
    EXPECT_EQ(content.substr(0, reply.body.size()), reply.body);
    std::string port = std::to_string(server.port());
    EXPECT_TRUE(observer.logged("正在连接 [127.0.0.1:" + port + "]", LogLevel::progress));
    EXPECT_TRUE(observer.logged("连接 [127.0.0.1:" + port + "]成功", LogLevel::progress));
    EXPECT_TRUE(observer.logged(server.requests()[0].raw, LogLevel::sent));
}

TEST_F(ExchangeTest, RangeRequestAsksFromPositionWithoutCookie) {
    std::string content = testsupport::patternBytes(50000);
    server.serve("/f.bin", testsupport::fileReply(content));
    http::HttpSession session = sessionFor(server.url("/f.bin"));
    ASSERT_EQ(first(session), ExchangeResult::success);
    ASSERT_TRUE(session.cookies.take("a=b", http::cookieOriginOf(session)));

    ASSERT_EQ(http::sendRangeRequest(session, 12345, settings, observer, reply),
              ExchangeResult::success)
        << observer.all();

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].raw, "GET /f.bin HTTP/1.1\r\n"
                               "Host: " +
                                   hostText() +
                                   "\r\n"
                                   "Accept: */*\r\n"
                                   "Referer: http://" +
                                   hostText() + "\r\n" + agent +
                                   "Range: bytes=12345-\r\n"
                                   "Pragma: no-cache\r\n"
                                   "Cache-Control: no-cache\r\n"
                                   "Connection: close\r\n\r\n");
    EXPECT_EQ(content.substr(12345, reply.body.size()), reply.body);
    EXPECT_TRUE(observer.logged("连接[127.0.0.1:" + std::to_string(server.port()) + "]成功",
                                LogLevel::progress));
}

TEST_F(ExchangeTest, ProxyRequestCarriesWholeAddress) {
    std::string content = testsupport::patternBytes(30000);
    const std::string address = "http://video.example/a/b.mp4";
    server.serve(address, testsupport::fileReply(content));
    http::HttpSession session = sessionFor(address, hostText());

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    ASSERT_EQ(http::sendRangeRequest(session, 20000, settings, observer, reply),
              ExchangeResult::success)
        << observer.all();

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].raw, "GET http://video.example/a/b.mp4 HTTP/1.1\r\n"
                               "Host: video.example\r\n" +
                                   std::string(agent) + "Proxy-Connection: Keep-Alive\r\n\r\n\r\n");
    EXPECT_EQ(requests[1].raw, "GET http://video.example/a/b.mp4 HTTP/1.1\r\n"
                               "Host: video.example\r\n" +
                                   std::string(agent) +
                                   "Range: bytes=20000-\r\n"
                                   "Proxy-Connection: Keep-Alive\r\n\r\n\r\n");
    EXPECT_TRUE(
        observer.logged("正在连接代理服务器 [127.0.0.1:" + std::to_string(server.port()) + "]",
                        LogLevel::progress));
    EXPECT_EQ(content.substr(20000, reply.body.size()), reply.body);
}

TEST_F(ExchangeTest, RedirectsFollowRelativeAbsoluteAndPortWithCookie) {
    ScriptedServer second;
    ASSERT_TRUE(second.waitUntilReady());
    std::string content = testsupport::patternBytes(40000);
    server.serve("/start/page", testsupport::redirectReply(302, "../moved/x.mp4",
                                                           "Set-Cookie: sid=42; Path=/\r\n"));
    server.serve("/moved/x.mp4", testsupport::redirectReply(301, second.url("/final/y.mp4")));
    second.serve("/final/y.mp4", testsupport::fileReply(content));
    http::HttpSession session = sessionFor(server.url("/start/page"));

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();

    auto hops = server.requests();
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[1].target, "/moved/x.mp4");
    EXPECT_EQ(hops[1].header("Cookie"), "sid=42");
    EXPECT_EQ(hops[1].header("Referer"), "http://" + hostText() + "/moved");
    auto finalRequests = second.requests();
    ASSERT_EQ(finalRequests.size(), 1u);
    EXPECT_EQ(finalRequests[0].header("Host"), "127.0.0.1:" + std::to_string(second.port()));
    EXPECT_EQ(finalRequests[0].header("Cookie"), "sid=42");
    EXPECT_EQ(session.totalSize, 40000);
    EXPECT_EQ(session.connectedAddress->port, second.port());
    EXPECT_TRUE(observer.logged("重定向到 [../moved/x.mp4]", LogLevel::error));

    // Range requests of the task go to where the first request ended up, without cookie.
    ASSERT_EQ(http::sendRangeRequest(session, 100, settings, observer, reply),
              ExchangeResult::success);
    ASSERT_EQ(second.requests().size(), 2u);
    EXPECT_EQ(second.requests()[1].header("Cookie"), "");
    EXPECT_EQ(second.requests()[1].rangeStart, 100);
}

// A login in the address goes as Basic authorization to its own host and port only, and
// never as text: not in Host, Referer or the request line, nor in the log.
TEST_F(ExchangeTest, LoginGoesAsAuthorizationToItsOwnAddressOnly) {
    ScriptedServer second;
    ASSERT_TRUE(second.waitUntilReady());
    std::string content = testsupport::patternBytes(30000);
    server.serve("/a/f.mp4", testsupport::redirectReply(302, second.url("/b.mp4")));
    second.serve("/b.mp4", testsupport::redirectReply(302, server.url("/c/g.mp4")));
    server.serve("/c/g.mp4",
                 testsupport::redirectReply(302, "http://other:pw2@127.0.0.1:" +
                                                     std::to_string(second.port()) + "/d.mp4"));
    second.serve("/d.mp4", testsupport::fileReply(content));
    http::HttpSession session = sessionFor("http://us%65r:p%40ss@" + hostText() + "/a/f.mp4");

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    ASSERT_EQ(http::sendRangeRequest(session, 100, settings, observer, reply),
              ExchangeResult::success);

    const std::string authorization = "Basic dXNlcjpwQHNz"; // "user:p@ss"
    auto own = server.requests();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].raw, "GET /a/f.mp4 HTTP/1.1\r\n"
                          "Host: " +
                              hostText() +
                              "\r\n"
                              "Accept: */*\r\n"
                              "Referer: http://" +
                              hostText() + "/a\r\n" + agent + "Authorization: " + authorization +
                              "\r\n"
                              "Pragma: no-cache\r\n"
                              "Cache-Control: no-cache\r\n"
                              "Connection: close\r\n\r\n");
    EXPECT_EQ(own[1].header("Authorization"), authorization); // back at its own address
    // Another port is another address; a login the server writes in a location is not used.
    auto others = second.requests();
    ASSERT_EQ(others.size(), 3u);
    for (const auto& request : others) {
        SCOPED_TRACE(request.raw);
        EXPECT_EQ(request.header("Authorization"), "");
        EXPECT_EQ(request.raw.find("pw2"), std::string::npos);
    }
    EXPECT_EQ(others[2].rangeStart, 100);
    for (const std::string& text : {observer.all(), own[1].raw}) {
        EXPECT_EQ(text.find("p%40ss"), std::string::npos) << text;
        EXPECT_EQ(text.find("p@ss"), std::string::npos) << text;
    }
    EXPECT_TRUE(observer.logged("重定向到 [http://***@127.0.0.1:" + std::to_string(second.port()) +
                                    "/d.mp4]",
                                LogLevel::error))
        << observer.all();
    EXPECT_EQ(observer.all().find("dXNlcjpwQHNz"), std::string::npos) << observer.all();
    EXPECT_NE(observer.all().find("Authorization: Basic ***"), std::string::npos);
}

TEST_F(ExchangeTest, LoginThroughAProxyStaysOutOfTheRequestLine) {
    const std::string address = "http://video.example/a/b.mp4";
    server.serve(address, testsupport::fileReply(testsupport::patternBytes(1000)));
    http::HttpSession session = sessionFor("http://u:secret@video.example/a/b.mp4", hostText());

    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw, "GET http://video.example/a/b.mp4 HTTP/1.1\r\n"
                               "Host: video.example\r\n" +
                                   std::string(agent) +
                                   "Authorization: Basic dTpzZWNyZXQ=\r\n"
                                   "Proxy-Connection: Keep-Alive\r\n\r\n\r\n");
}

// The engine only ever sends GET, so 303, 307 and 308 take it where 301 and 302 do: the next
// request is the same GET to the new place, with the cookie and the name the redirect gave.
TEST_F(ExchangeTest, EveryRedirectStatusIsFollowedWithGet) {
    const std::string content = testsupport::patternBytes(25000);
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        const std::string from = "/from" + std::to_string(status);
        const std::string to = "/to" + std::to_string(status) + ".mp4";
        server.serve(from, testsupport::redirectReply(
                               status, to,
                               "Set-Cookie: hop=" + std::to_string(status) +
                                   "; Path=/\r\n"
                                   "Content-Disposition: attachment; filename=\"named.mp4\"\r\n"));
        server.serve(to, testsupport::fileReply(content));
        http::HttpSession session = sessionFor(server.url(from));

        ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();

        auto followed = server.requestsFor(to);
        ASSERT_EQ(followed.size(), 1u);
        EXPECT_TRUE(followed[0].raw.starts_with("GET " + to + " HTTP/1.1\r\n"));
        EXPECT_EQ(followed[0].header("Cookie"), "hop=" + std::to_string(status));
        EXPECT_EQ(session.totalSize, 25000);
        EXPECT_EQ(session.dispositionName.value_or(""), "named.mp4");
        EXPECT_TRUE(observer.logged("重定向到 [" + to + "]", LogLevel::error));
    }
}

TEST_F(ExchangeTest, TwentyRedirectsAreFollowedTheTwentyFirstFails) {
    server.on("/loop", [this](const testsupport::RecordedRequest&, int count) {
        return count < 20 ? testsupport::redirectReply(302, "/loop")
                          : testsupport::fileReply("done");
    });
    http::HttpSession session = sessionFor(server.url("/loop"));
    EXPECT_EQ(first(session), ExchangeResult::success) << observer.all();
    EXPECT_EQ(server.requests().size(), 21u);

    ScriptedServer endless;
    ASSERT_TRUE(endless.waitUntilReady());
    endless.serve("/loop", testsupport::redirectReply(302, "/loop"));
    http::HttpSession looping = sessionFor(endless.url("/loop"));
    EXPECT_EQ(http::sendFirstRequest(looping, settings, observer, reply), ExchangeResult::fatal);
    EXPECT_EQ(endless.requests().size(), 21u);
    EXPECT_TRUE(observer.logged("重定向次数超过20次", LogLevel::error));
}

TEST_F(ExchangeTest, StatusesAndBrokenRedirectsAreJudged) {
    struct Case {
        ReplyScript script;
        ExchangeResult result;
        std::string message;
    };
    ReplyScript noLength = testsupport::fileReply("abc");
    noLength.sendContentLength = false;
    ReplyScript longHeader = testsupport::fileReply("x");
    longHeader.extraHeaders = "X-Filler: " + std::string(5000, 'f') + "\r\n";
    ReplyScript cookieTooLong = testsupport::redirectReply(
        302, "/elsewhere", "Set-Cookie: " + std::string(4087, 'c') + "\r\n");
    std::vector<Case> cases = {
        {testsupport::statusReply(404),              ExchangeResult::fatal,                                             "出现错误"                              },
        {testsupport::statusReply(403),              ExchangeResult::fatal,                                             "出现错误"                              },
        {testsupport::statusReply(400),              ExchangeResult::fatal,                                             "出现错误"                              },
        {testsupport::statusReply(500),              ExchangeResult::fatal,                                             "暂时不支持的返回, 返回号[500]"  },
        {testsupport::statusReply(302),              ExchangeResult::fatal,                                             "获得重定向信息错误"               },
        {testsupport::statusReply(308),              ExchangeResult::fatal,                                             "获得重定向信息错误"               },
        {testsupport::redirectReply(300,             "/x"),                                                             ExchangeResult::fatal,
         "暂时不支持的返回, 返回号[300]"},
        {testsupport::redirectReply(304,                                          "/x"),                                                                              ExchangeResult::fatal,
         "暂时不支持的返回, 返回号[304]"},
        {testsupport::redirectReply(302, "ftp://h/x"),                                                                  ExchangeResult::fatal,
         "COOKIE过长或获得重定向信息错误或不支持的协议"},
        {cookieTooLong,                     ExchangeResult::fatal,                                             "COOKIE过长或获得重定向信息错误或不支持的协议"                                                                                        },
        {longHeader, ExchangeResult::fatal,"HTTP返回头部信息过长"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].message);
        std::string target = "/case" + std::to_string(i);
        server.serve(target, cases[i].script);
        http::HttpSession session = sessionFor(server.url(target));
        EXPECT_EQ(first(session), cases[i].result);
        EXPECT_TRUE(observer.logged(cases[i].message, LogLevel::error)) << observer.all();
    }
    server.serve("/nolength", noLength);
    http::HttpSession session = sessionFor(server.url("/nolength"));
    EXPECT_EQ(first(session), ExchangeResult::success);
    EXPECT_EQ(session.totalSize, -1);
}

TEST_F(ExchangeTest, ServerTextWithLineBreaksNeverReachesTheNextRequest) {
    ReplyScript lfLocation;
    lfLocation.rawReply = "HTTP/1.1 302 Found\r\nLocation: /next\nX-Injected: 1\r\n"
                          "Content-Length: 0\r\n\r\n";
    ReplyScript crCookie;
    crCookie.rawReply = "HTTP/1.1 302 Found\r\nLocation: /next\r\n"
                        "Set-Cookie: a=1\rX-Injected: 1\r\nContent-Length: 0\r\n\r\n";
    server.serve("/lf", lfLocation);
    server.serve("/cr", crCookie);
    server.serve("/next", testsupport::fileReply("data"));
    for (const char* target : {"/lf", "/cr"}) {
        SCOPED_TRACE(target);
        http::HttpSession session = sessionFor(server.url(target));
        EXPECT_EQ(first(session), ExchangeResult::fatal);
        EXPECT_TRUE(
            observer.logged("COOKIE过长或获得重定向信息错误或不支持的协议", LogLevel::error))
            << observer.all();
    }
    EXPECT_TRUE(server.requestsFor("/next").empty());
    for (const auto& request : server.requests())
        EXPECT_EQ(request.raw.find("X-Injected"), std::string::npos) << request.raw;
}

TEST_F(ExchangeTest, CodedBodiesAreRefusedNotTakenAsFileData) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n4\r\ndata\r\n0\r\n\r\n";
    ReplyScript first200;
    first200.rawReply = chunked;
    ReplyScript lowerCase;
    lowerCase.rawReply = "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, chunked\r\n\r\n0\r\n\r\n";
    ReplyScript identity;
    identity.rawReply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nTransfer-Encoding: Identity"
                        "\r\n\r\ndata";
    server.serve("/chunked", first200);
    server.serve("/lower", lowerCase);
    server.serve("/identity", identity);
    for (const char* target : {"/chunked", "/lower"}) {
        SCOPED_TRACE(target);
        http::HttpSession session = sessionFor(server.url(target));
        EXPECT_EQ(first(session), ExchangeResult::fatal);
    }
    EXPECT_TRUE(observer.logged("暂时不支持的传输编码 [chunked]", LogLevel::error))
        << observer.all();
    EXPECT_TRUE(observer.logged("暂时不支持的传输编码 [gzip, chunked]", LogLevel::error));
    http::HttpSession plain = sessionFor(server.url("/identity"));
    EXPECT_EQ(first(plain), ExchangeResult::success);
    EXPECT_EQ(plain.totalSize, 4);

    ReplyScript rangeChunked;
    rangeChunked.rawReply = "HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-199/200\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n64\r\n";
    server.serve("/range", rangeChunked);
    http::HttpSession session = sessionFor(server.url("/range"));
    session.totalSize = 200;
    session.connectedAddress =
        platform::Endpoint{platform::IpAddress::ipv4Loopback(), server.port()};
    RecordingObserver judged;
    EXPECT_EQ(http::sendRangeRequest(session, 100, settings, judged, reply), ExchangeResult::fatal);
    EXPECT_TRUE(judged.logged("暂时不支持的传输编码 [chunked]", LogLevel::error)) << judged.all();
}

TEST_F(ExchangeTest, NameFromContentDispositionOfAnyNamingReply) {
    server.serve("/r",
                 testsupport::redirectReply(
                     302, "/f", "Content-Disposition: attachment; filename=\"first.mp4\"\r\n"));
    ReplyScript file = testsupport::fileReply("data");
    file.extraHeaders = "Content-Disposition: attachment; filename=\"second.mp4\"\r\n";
    server.serve("/f", file);
    http::HttpSession session = sessionFor(server.url("/r"));
    ASSERT_EQ(first(session), ExchangeResult::success);
    EXPECT_EQ(session.dispositionName, "first.mp4");
}

TEST_F(ExchangeTest, ConnectionFaultsAreRetryableWithTheirTexts) {
    ReplyScript stall;
    stall.stall = true;
    ReplyScript reset;
    reset.reset = true;
    ReplyScript closeEarly;
    closeEarly.rawReply = "HTTP/1.1 200 OK\r\nContent-Le";
    server.serve("/stall", stall);
    server.serve("/reset", reset);
    server.serve("/close", closeEarly);
    settings.receiveTimeout = 100ms;

    struct Case {
        std::string address;
        std::string message;
    } cases[] = {
        {server.url("/stall"),                                                   "接收数据超时"                                 },
        {server.url("/reset"),                                                   "远程主机强迫关闭了一个现有的连接。"},
        {server.url("/close"),                                                   "有错误发生"                                    },
        {"http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/x", ""                                                   },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        http::HttpSession session = sessionFor(c.address);
        EXPECT_EQ(first(session), ExchangeResult::retryable);
        std::string expected = c.message.empty()
                                   ? "连接 [127.0.0.1:" + std::to_string(session.port) + "]失败"
                                   : c.message;
        bool resetSeenAsClose = testsupport::runningUnderWine() && c.address.ends_with("/reset") &&
                                observer.logged("有错误发生", LogLevel::error);
        EXPECT_TRUE(observer.logged(expected, LogLevel::error) || resetSeenAsClose)
            << observer.all();
    }
}

TEST_F(ExchangeTest, HostNamesAreLookedUp) {
    server.serve("/f", testsupport::fileReply("abc"));
    http::HttpSession session =
        sessionFor("http://localhost:" + std::to_string(server.port()) + "/f");
    ASSERT_EQ(first(session), ExchangeResult::success) << observer.all();
    EXPECT_TRUE(observer.logged("正在解析域名 [localhost]", LogLevel::progress));
    EXPECT_EQ(server.requests().at(0).header("Host"), "localhost:" + std::to_string(server.port()));
}

TEST_F(ExchangeTest, StopEndsAWaitingRequestWithoutMessage) {
    ReplyScript stall;
    stall.stall = true;
    server.serve("/stall", stall);
    settings.receiveTimeout = 60000ms;
    http::HttpSession session = sessionFor(server.url("/stall"));
    std::thread stopper([this] {
        ASSERT_TRUE(server.waitForRequests(1));
        observer.stop = true;
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(first(session), ExchangeResult::stopped);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(observer.logged("接收数据超时", LogLevel::error));
}

TEST_F(ExchangeTest, RangeRepliesThatDoNotStartAtThePositionAreFatal) {
    std::string content = testsupport::patternBytes(30000);
    ReplyScript ignoring = testsupport::fileReply(content);
    ignoring.honourRange = false;
    ReplyScript wrongRange = testsupport::fileReply(content);
    wrongRange.contentRange = "bytes 0-29999/30000";
    ReplyScript otherSize = testsupport::fileReply(content);
    otherSize.contentRange = "bytes 100-29999/99999";
    server.serve("/ignoring", ignoring);
    server.serve("/wrong", wrongRange);
    server.serve("/size", otherSize);
    server.serve("/missing", testsupport::statusReply(404));
    server.serve("/moved", testsupport::redirectReply(302, "/x"));

    struct Case {
        const char* target;
        std::int64_t position;
        ExchangeResult result;
        const char* message;
    } cases[] = {
        {"/ignoring", 100, ExchangeResult::fatal,   "出现错误"                            },
        {"/ignoring", 0,   ExchangeResult::success, nullptr                                   },
        {"/wrong",    100, ExchangeResult::fatal,   "出现错误"                            },
        {"/size",     100, ExchangeResult::changed, "服务器上的文件已改变"          },
        {"/missing",  100, ExchangeResult::fatal,   "出现错误"                            },
        {"/moved",    100, ExchangeResult::fatal,   "暂时不支持的返回, 返回号[302]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.position));
        http::HttpSession session = sessionFor(server.url(c.target));
        session.totalSize = 30000;
        session.connectedAddress =
            platform::Endpoint{platform::IpAddress::ipv4Loopback(), server.port()};
        RecordingObserver judged;
        EXPECT_EQ(http::sendRangeRequest(session, c.position, settings, judged, reply), c.result);
        if (c.message) {
            EXPECT_TRUE(judged.logged(c.message, LogLevel::error)) << judged.all();
        }
    }
}

} // namespace

namespace {

// The first request of a download that goes on with a partial file, and how each kind of
// reply is told apart.
TEST_F(ExchangeTest, FirstRequestWithARangeSaysHowTheReplyAnswered) {
    std::string content = testsupport::patternBytes(50000);
    ReplyScript script = testsupport::fileReply(content);
    script.entityTag = "\"a\"";
    script.lastModified = "Mon";
    server.serve("/f.bin", script);
    server.serve("/gone.bin", testsupport::statusReply(416));
    struct Case {
        const char* what;
        std::string path;
        http::RangeAsk ask;
        http::FirstRangeAnswer answer;
        std::int64_t totalSize;
    } cases[] = {
        {"same file",      "/f.bin",    {1000, 1999, "\"a\""},       http::FirstRangeAnswer::partial, 50000},
        {"by date",        "/f.bin",    {1000, std::nullopt, "Mon"}, http::FirstRangeAnswer::partial, 50000},
        {"changed file",   "/f.bin",    {1000, 1999, "\"b\""},       http::FirstRangeAnswer::whole,   50000},
        {"beyond the end", "/gone.bin", {1000, 1999, "\"a\""},       http::FirstRangeAnswer::refused, -1   },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        http::HttpSession session = sessionFor(server.url(c.path));
        ASSERT_EQ(http::sendFirstRequest(session, c.ask, settings, observer, reply),
                  ExchangeResult::success)
            << observer.all();
        EXPECT_EQ(session.rangeAnswer, c.answer);
        EXPECT_EQ(session.totalSize, c.totalSize);
        const testsupport::RecordedRequest sent = server.requests().back();
        EXPECT_EQ(sent.header("If-Range"), c.ask.ifRange);
        EXPECT_EQ(sent.rangeStart, 1000);
        if (c.answer == http::FirstRangeAnswer::refused)
            continue;
        EXPECT_EQ(session.entityTag, "\"a\"");
        EXPECT_EQ(session.lastModified, "Mon");
        if (c.answer == http::FirstRangeAnswer::partial) {
            EXPECT_EQ(session.firstRange.first, 1000);
            EXPECT_EQ(session.firstRange.total, 50000);
        }
    }
}

TEST_F(ExchangeTest, ConditionalRangeReplyOfAChangedFileEndsInChanged) {
    std::string content = testsupport::patternBytes(50000);
    ReplyScript script = testsupport::fileReply(content);
    script.entityTag = "\"a\"";
    server.serve("/f.bin", script);
    http::HttpSession session = sessionFor(server.url("/f.bin"));
    ASSERT_EQ(first(session), ExchangeResult::success);

    EXPECT_EQ(http::sendRangeRequest(session, {2000, 2999, "\"a\""}, settings, observer, reply),
              ExchangeResult::success)
        << observer.all();
    EXPECT_EQ(server.requests().back().raw.find("Range: bytes=2000-2999\r\nIf-Range: \"a\"\r\n") !=
                  std::string::npos,
              true);

    script.entityTag = "\"b\""; // If-Range no longer holds: the whole file comes
    server.serve("/f.bin", script);
    EXPECT_EQ(http::sendRangeRequest(session, {2000, 2999, "\"a\""}, settings, observer, reply),
              ExchangeResult::changed);
    EXPECT_TRUE(observer.logged(std::string(http::text::serverFileChanged), LogLevel::error));

    script.honourRange = true;
    script.entityTag = "\"a\"";
    script.contentRange = "bytes 2000-2999/60000"; // another size under the same tag
    server.serve("/f.bin", script);
    EXPECT_EQ(http::sendRangeRequest(session, {2000, 2999, "\"a\""}, settings, observer, reply),
              ExchangeResult::changed);
}

} // namespace

namespace {

// Every range request of a download, not only of one that goes on with a partial file,
// carries the first reply's strong validator, and every range reply must be of the file
// the first reply described.
TEST_F(ExchangeTest, RangeRequestIsConditionalOnTheFirstReplysStrongValidator) {
    std::string content = testsupport::patternBytes(50000);
    struct Case {
        const char* tag;
        const char* date;
        const char* ifRange; // nullptr: no If-Range line at all
    } cases[] = {
        {"\"a\"",   "Mon", "\"a\""},
        {"W/\"a\"", "Mon", "Mon"  },
        {"",        "Mon", "Mon"  },
        {"W/\"a\"", "",    nullptr},
        {"",        "",    nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " | " + c.date);
        ReplyScript script = testsupport::fileReply(content);
        script.entityTag = c.tag;
        script.lastModified = c.date;
        server.serve("/f.bin", script);
        http::HttpSession session = sessionFor(server.url("/f.bin"));
        ASSERT_EQ(first(session), ExchangeResult::success);
        ASSERT_EQ(http::sendRangeRequest(session, 20000, settings, observer, reply),
                  ExchangeResult::success)
            << observer.all();
        const std::string raw = server.requests().back().raw;
        if (c.ifRange) {
            EXPECT_NE(raw.find("Range: bytes=20000-\r\nIf-Range: " + std::string(c.ifRange) +
                               "\r\nPragma"),
                      std::string::npos)
                << raw;
        } else {
            EXPECT_EQ(raw.find("If-Range"), std::string::npos) << raw;
        }
    }
}

TEST_F(ExchangeTest, RangeReplyOfAnotherFileEndsInChangedWhateverTheCondition) {
    std::string content = testsupport::patternBytes(50000);
    std::string replaced = testsupport::patternBytes(50000, 3);
    struct Case {
        const char* what;
        const char* firstTag;
        const char* firstDate;
        ReplyScript later;
        ExchangeResult result;
    };
    auto reply = [](const std::string& bytes, const char* tag, const char* date) {
        ReplyScript script = testsupport::fileReply(bytes);
        script.entityTag = tag;
        script.lastModified = date;
        return script;
    };
    ReplyScript ignoresIfRange = reply(replaced, "\"b\"", "Tue");
    ignoresIfRange.honourIfRange = false; // a 206 of the new file though If-Range named the old
    ReplyScript otherTotal = reply(content, "\"a\"", "Mon");
    otherTotal.contentRange = "bytes 20000-49999/60000";
    ReplyScript ignoresRange = reply(content, "\"a\"", "Mon");
    ignoresRange.honourRange = false;
    ReplyScript ignoresRangeNoTag = reply(content, "", "");
    ignoresRangeNoTag.honourRange = false;
    Case cases[] = {
        {"If-Range ignored: a part of the new file", "\"a\"",                          "Mon",                                                               ignoresIfRange,
         ExchangeResult::changed},
        {"If-Range fails: the new file whole",       "\"a\"",                          "Mon",                                                               reply(replaced,"\"b\"", "Tue"),
         ExchangeResult::changed},
        {"a 206 under another date",                    "",                                                    "Mon",                                                                                              reply(content,"","Tue"), ExchangeResult::changed},
        {"another complete length",                                        "\"a\"",                                                                  "Mon",                                                                                                              otherTotal,                                      ExchangeResult::changed                                                                                                                                                                                                    },
        {"the ETag is gone",                                     "\"a\"","",reply(content,"",""), ExchangeResult::changed},
        {"a weak ETag that changed",                                        "W/\"a\"",                                                                  "",                                                                                                                                                                                                           reply(content,                                                                                                                                                                                                                                                                                                                     "W/\"b\"",                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                       ""),
         ExchangeResult::changed},
        {"the same file, ranges ignored",                 "\"a\"", "Mon", ignoresRange,ExchangeResult::fatal},
        {"no validators, ranges ignored",                    "",                                                    "",                                                                                         ignoresRangeNoTag,ExchangeResult::fatal},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.serve("/f.bin", reply(content, c.firstTag, c.firstDate));
        http::HttpSession session = sessionFor(server.url("/f.bin"));
        ASSERT_EQ(first(session), ExchangeResult::success);
        server.serve("/f.bin", c.later);
        RecordingObserver judged;
        http::OpenReply opened;
        EXPECT_EQ(http::sendRangeRequest(session, 20000, settings, judged, opened), c.result)
            << judged.all();
        EXPECT_EQ(judged.logged(std::string(http::text::serverFileChanged), LogLevel::error),
                  c.result == ExchangeResult::changed)
            << judged.all();
    }
}

} // namespace
