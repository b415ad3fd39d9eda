/*
 * Tests for the plain HTTP/1.1 request text built from a RequestParts, and for the range header
 * lines that go into it. A direct request carries Accept, Referer, no-cache and Connection: close
 * headers. A request through a proxy puts the whole address on the request line and uses only
 * Host, User-Agent, the extra line and Proxy-Connection. The expected strings are compared byte
 * for byte, so they fix the header order and the CRLF endings.
 */
#include "download/http/request.h"

#include <gtest/gtest.h>

namespace {

TEST(ComposeRequest, DirectRequestByteForByte) {
    // In order, the fields are: the request target, the Host value, the Referer value, an extra
    // header line, and the flag that selects the proxy form (false here).
    http::RequestParts parts{"/v/a%20b.mp4", "example.com:8080", "http://example.com:8080/v", "",
                             false};
    EXPECT_EQ(http::composeRequest(parts),
              "GET /v/a%20b.mp4 HTTP/1.1\r\n"
              "Host: example.com:8080\r\n"
              "Accept: */*\r\n"
              "Referer: http://example.com:8080/v\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
              "Pragma: no-cache\r\n"
              "Cache-Control: no-cache\r\n"
              "Connection: close\r\n\r\n");
}

TEST(ComposeRequest, RangeAndCookieLinesGoBeforePragma) {
    // rangeLine(n) asks for everything from byte n to the end, and it brings its own CRLF so it
    // can be used as the extra line unchanged.
    std::string range = http::rangeLine(123456);
    EXPECT_EQ(range, "Range: bytes=123456-\r\n");
    // An empty referer still gives a "Referer: " header with an empty value in the direct form.
    http::RequestParts parts{"/f", "h", "", range, false};
    // The extra line is placed right after User-Agent and before the no-cache headers.
    EXPECT_EQ(http::composeRequest(parts),
              "GET /f HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nReferer: \r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
              "Range: bytes=123456-\r\n"
              "Pragma: no-cache\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
}

TEST(ComposeRequest, ThroughProxyCarriesWholeAddressAndKeepAlive) {
    http::RequestParts parts{"http://example.com/v/a.mp4", "example.com", "ignored", "", true};
    EXPECT_EQ(http::composeRequest(parts),
              "GET http://example.com/v/a.mp4 HTTP/1.1\r\n"
              "Host: example.com\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
              "Proxy-Connection: Keep-Alive\r\n\r\n\r\n");
    // In the proxy form the range line sits between User-Agent and Proxy-Connection, and the
    // request keeps the same ending.
    std::string range = http::rangeLine(7);
    parts.extraLine = range;
    EXPECT_EQ(http::composeRequest(parts),
              "GET http://example.com/v/a.mp4 HTTP/1.1\r\n"
              "Host: example.com\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
              "Range: bytes=7-\r\n"
              "Proxy-Connection: Keep-Alive\r\n\r\n\r\n");
}

TEST(ComposeRequest, LongPathsAreNotCut) {
    // The lengths (5000 and 3000 bytes) are well beyond a typical short line, and the test
    // requires that both values pass through whole.
    std::string path = "/" + std::string(5000, 'p');
    std::string referer(3000, 'r');
    http::RequestParts parts{path, "h", referer, "", false};
    std::string request = http::composeRequest(parts);
    // find checks only that each full line is present, so other headers may change without
    // breaking this test.
    EXPECT_NE(request.find("GET " + path + " HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(request.find("Referer: " + referer + "\r\n"), std::string::npos);
}

} // namespace

namespace {

TEST(ComposeRequest, ClosedRangeAndIfRangeLines) {
    // Both ends of a closed range are inclusive: bytes 100 to 199 are 100 bytes.
    EXPECT_EQ(http::rangeLine(100, 199), "Range: bytes=100-199\r\n");
    // The validator is copied verbatim, quotes included, because an entity tag keeps its quotes on
    // the wire.
    EXPECT_EQ(http::ifRangeLine("\"5f1c-3e8\""), "If-Range: \"5f1c-3e8\"\r\n");
    // rangeLines takes {start, optional end, validator}. With no end and an empty validator it
    // gives only the open range and no If-Range line.
    EXPECT_EQ(http::rangeLines({5, std::nullopt, ""}), "Range: bytes=5-\r\n");
    // With an end and a non-empty validator it gives the Range line first, then If-Range carrying
    // the validator text as given, here a date.
    EXPECT_EQ(http::rangeLines({5, 9, "Tue, 01 Dec 2026 10:00:00 GMT"}),
              "Range: bytes=5-9\r\nIf-Range: Tue, 01 Dec 2026 10:00:00 GMT\r\n");
}

} // namespace
