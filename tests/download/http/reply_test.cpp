/*
 * Checks the reply side of a download. ReplyHeaderReader gathers incoming bytes until a status
 * line is followed by a blank line, then splits them into header and body. parseReply turns such a
 * header into an http::Reply. The reader keeps its state across feed calls and reports incomplete,
 * complete or tooLong, and the tests check that neither the verdict nor the split depends on how
 * the bytes were chunked. Further tests fix how field names and values are matched, which fields
 * each status fills, and how parseContentRange reads a byte range.
 */
#include "download/http/reply.h"

#include <gtest/gtest.h>

namespace {

using http::ReplyHeaderReader;
using State = ReplyHeaderReader::State;

// Shared header whose fields are read back in FieldsByStatus. It ends with the blank line, so
// header() of a complete reader equals it exactly and the body starts right after.
const std::string sampleHeader = "HTTP/1.1 200 OK\r\n"
                                 "Server: test\r\n"
                                 "Content-Length: 1234\r\n"
                                 "Content-Type: video/mp4\r\n"
                                 "Accept-Ranges: bytes\r\n"
                                 "Set-Cookie: id=7; path=/\r\n"
                                 "Content-Disposition: attachment; filename=\"a.mp4\"\r\n"
                                 "Connection: close\r\n\r\n";
const std::string sampleBody = "BODY-BYTES";

// An ASSERT failure returns from this helper only, so the calling test's later checks still run.
void expectSample(const ReplyHeaderReader& reader) {
    ASSERT_EQ(reader.state(), State::complete);
    EXPECT_EQ(reader.header(), sampleHeader);
    EXPECT_EQ(reader.body(), sampleBody);
}

TEST(ReplyHeaderReader, SameResultWholeByteByByteAndSplitAnywhere) {
    std::string reply = "junk before\r\n\r\n" + sampleHeader + sampleBody;
    // the status line start decides where the header begins, even after an early blank line
    {
        ReplyHeaderReader whole;
        whole.feed(reply);
        expectSample(whole);
    }
    {
        ReplyHeaderReader bytewise;
        for (char c : reply)
            bytewise.feed(std::string_view(&c, 1));
        expectSample(bytewise);
    }
    // Every split point from 0 to the full size is tried, including an empty first piece and an
    // empty second one.
    for (std::size_t split = 0; split <= reply.size(); ++split) {
        SCOPED_TRACE(split);
        ReplyHeaderReader reader;
        State first = reader.feed(std::string_view(reply).substr(0, split));
        // The header ends at the first blank line after 'HTTP/1.1', not at the earlier one in the
        // junk. The first feed is therefore complete only once it holds that whole header.
        std::size_t headerEnd = reply.find("\r\n\r\n", reply.find("HTTP/1.1")) + 4;
        EXPECT_EQ(first, split >= headerEnd ? State::complete : State::incomplete);
        // Bytes fed after completion extend the body without changing the header, as expectSample
        // then checks.
        reader.feed(std::string_view(reply).substr(split));
        expectSample(reader);
    }
}

// An HTTP/1.0 status line is accepted, and a header without its blank line stays incomplete. The
// blank line arriving alone completes it with an empty body.
TEST(ReplyHeaderReader, AcceptsHttpOneZeroAndWaitsForBlankLine) {
    ReplyHeaderReader reader;
    EXPECT_EQ(reader.feed("HTTP/1.0 404 Not Found\r\nX: y\r\n"), State::incomplete);
    EXPECT_EQ(reader.feed("\r\n"), State::complete);
    EXPECT_EQ(reader.body(), "");
}

// The limit counts from the first byte fed, blank line included. A 4097-byte header is complete
// and a 4098-byte one is tooLong. With no end at all, the 4098th byte already gives tooLong.
TEST(ReplyHeaderReader, HeaderOfMoreThan4097BytesIsTooLong) {
    // Builds a header of exactly length bytes by padding one value with 'x'. Start and end take 24
    // bytes, so a shorter length would wrap the unsigned subtraction.
    auto headerOfLength = [](std::size_t length) {
        std::string start = "HTTP/1.1 200 OK\r\nX: ";
        std::string end = "\r\n\r\n";
        return start + std::string(length - start.size() - end.size(), 'x') + end;
    };
    {
        ReplyHeaderReader reader;
        EXPECT_EQ(reader.feed(headerOfLength(4097) + "body"), State::complete);
        EXPECT_EQ(reader.header().size(), 4097u);
    }
    {
        ReplyHeaderReader reader;
        EXPECT_EQ(reader.feed(headerOfLength(4098)), State::tooLong);
    }
    {
        ReplyHeaderReader reader; // no end in sight after more than 4097 bytes
        EXPECT_EQ(reader.feed(std::string(4097, 'x')), State::incomplete);
        EXPECT_EQ(reader.feed("x"), State::tooLong);
    }
    {
        ReplyHeaderReader reader; // garbage before the status line counts against the limit
        EXPECT_EQ(reader.feed(std::string(4000, 'x')), State::incomplete);
        // 4200 bytes pass the limit with no status line found, so the second feed turns the
        // verdict to tooLong.
        EXPECT_EQ(reader.feed(std::string(200, 'y')), State::tooLong);
    }
}

TEST(ParseReply, FieldsByStatus) {
    http::Reply ok = http::parseReply(sampleHeader);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.contentLength, 1234);
    EXPECT_EQ(ok.server, "test");
    EXPECT_EQ(ok.contentType, "video/mp4");
    EXPECT_EQ(ok.acceptRanges, "bytes");
    EXPECT_EQ(ok.cookies, std::vector<std::string>{"id=7; path=/"});
    EXPECT_EQ(ok.connection, "close");
    EXPECT_EQ(ok.contentDisposition, "attachment; filename=\"a.mp4\"\r");
    // Location stays empty because 200 is not a redirect status.
    EXPECT_EQ(ok.location, "");

    http::Reply partial = http::parseReply("HTTP/1.1 206 Partial\r\nContent-Length: 10\r\n"
                                           "Content-Range: bytes 5-14/15\r\nVia: proxy\r\n\r\n");
    EXPECT_EQ(partial.status, 206);
    EXPECT_EQ(partial.contentLength, 10);
    EXPECT_EQ(partial.contentRange, "bytes 5-14/15");
    EXPECT_EQ(partial.via, "proxy");

    // Field names in other capitalizations still match here.
    http::Reply moved = http::parseReply("HTTP/1.1 302 Found\r\nLocation: /x\r\n"
                                         "Content-length: 0\r\nSet-cookie: a=b\r\n\r\n");
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.location, "/x");
    EXPECT_EQ(moved.contentLength, 0);
    EXPECT_EQ(moved.cookies, std::vector<std::string>{"a=b"});

    // A 404 leaves Content-Length and Location unread, so contentLength falls back to -1 and
    // location stays empty. Which fields are filled depends on the status.
    http::Reply missing = http::parseReply("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n"
                                           "Location: /y\r\n\r\n");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.contentLength, -1);
    EXPECT_EQ(missing.location, "");
}

// closesConnection is true for HTTP/1.0, or when 'close' is one of the comma-separated Connection
// tokens. Tokens match in any case and with blanks around them. A token that only begins with
// close, such as 'closed', does not count.
TEST(ParseReply, TellsWhetherTheServerClosesTheConnection) {
    const struct {
        const char* header;
        bool closes;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n",                              false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n",                              true },
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",                              true },
        {"HTTP/1.1 206 Partial\r\nconnection: Close\r\n\r\n",                         true },
        {"HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\n\r\n",                  true },
        {"HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\n\r\n",                         false},
        {"HTTP/1.1 200 OK\r\nConnection: closed\r\n\r\n",                             false},
        {"HTTP/1.1 302 Found\r\nConnection: upgrade , close \r\nLocation: /\r\n\r\n", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(http::parseReply(c.header).closesConnection, c.closes) << c.header;
}

// contentLength is -1 when the field is missing, empty or not a number. The first Content-Length
// line wins over a later one, and values beyond the int64 range are clamped to INT64_MAX.
TEST(ParseReply, ContentLengthForms) {
    struct Case {
        const char* header;
        std::int64_t length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n",                       42           },
        {"HTTP/1.1 200 OK\r\nContent-length: 43\r\n\r\n",                       43           },
        {"HTTP/1.1 200 OK\r\nContent-Length: 44\r\nContent-length: 45\r\n\r\n", 44           },
        {"HTTP/1.1 200 OK\r\ncontent-length: 46\r\n\r\n",                       46           },
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 47\r\n\r\n",                     -1           },
        {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n",                      -1           },
        {"HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n",                         -1           },
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",                        0            },
        {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n",               2147483648LL },
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",  INT64_MAX    },
 // the largest values that fit are read exactly, leading zeros or not
        {"HTTP/1.1 200 OK\r\nContent-Length: 0009223372036854775806\r\n\r\n",   INT64_MAX - 1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n",      INT64_MAX    },
        {"HTTP/1.1 200 OK\r\n\r\n",                                             -1           },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(http::parseReply(c.header).contentLength, c.length);
    }
}

// Field names match in any case, and blanks or tabs after the colon are skipped. The name must end
// exactly at the colon, so extra letters or a blank before it make another field.
TEST(ParseReply, FieldNamesMatchInAnyCase) {
    struct Case {
        const char* header;
        std::int64_t length;
        const char* range;
        const char* location;
        const char* cookie;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 12\r\n\r\n",                                       12, "",             "",      ""   },
        {"HTTP/1.1 200 OK\r\ncontent-length:13\r\nset-cookie: a=1\r\n\r\n",                     13, "",             "",      "a=1"},
        {"HTTP/1.1 200 OK\r\nContent-Length:\t 14\r\n\r\n",                                     14, "",             "",      ""   },
        {"HTTP/1.1 206 Partial\r\ncontent-range: bytes 5-9/10\r\n\r\n",                         -1, "bytes 5-9/10", "",      ""   },
        {"HTTP/1.1 206 Partial\r\nCONTENT-RANGE:bytes 0-9/10\r\n\r\n",                          -1, "bytes 0-9/10", "",      ""   },
        {"HTTP/1.1 302 Found\r\nlocation: /next\r\nSET-COOKIE: b=2\r\n\r\n",                    -1, "",             "/next",
         "b=2"                                                                                                                    },
 // blanks after a value are not part of it
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 1-2/3 \t \r\nSet-Cookie: c=3  \r\n\r\n", -1,
         "bytes 1-2/3",                                                                                             "",      "c=3"},
 // a longer name that begins with the one looked for is another field
        {"HTTP/1.1 200 OK\r\nContent-Lengths: 15\r\n\r\n",                                      -1, "",             "",      ""   },
        {"HTTP/1.1 200 OK\r\nContent-Length : 16\r\n\r\n",                                      -1, "",             "",      ""   },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        http::Reply reply = http::parseReply(c.header);
        EXPECT_EQ(reply.contentLength, c.length);
        EXPECT_EQ(reply.contentRange, c.range);
        EXPECT_EQ(reply.location, c.location);
        EXPECT_EQ(reply.cookies.empty() ? "" : reply.cookies.front(), c.cookie);
    }
    // One Set-Cookie line per cookie: every one counts.
    http::Reply several = http::parseReply("HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\n"
                                           "Location: /x\r\nset-cookie: b=2; Secure\r\n\r\n");
    EXPECT_EQ(several.cookies, (std::vector<std::string>{"a=1", "b=2; Secure"}));
    // Lowercase transfer-encoding is read like the other fields.
    http::Reply coded = http::parseReply("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n"
                                         "content-disposition: attachment; filename=a.mp4\r\n\r\n");
    EXPECT_EQ(coded.transferEncoding, "chunked");
    EXPECT_EQ(coded.contentDisposition, "attachment; filename=a.mp4\r");
}

// The header here is 38 bytes, so headerEnd is the stray count plus 38. That end is compared with
// replyHeaderLimit to give one expected verdict; 5000 stray bytes, for example, end it at 5038.
TEST(ReplyHeaderReader, VerdictDoesNotDependOnHowTheBytesArrive) {
    // stray bytes before the status line, then a short header: one verdict for every split
    for (std::size_t stray : {100u, 3000u, 3990u, 4000u, 5000u}) {
        std::string reply = std::string(stray, 'z') + "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n"
                                                      "\r\nbody";
        std::size_t headerEnd = reply.find("\r\n\r\n") + 4;
        State expected = headerEnd > http::replyHeaderLimit ? State::tooLong : State::complete;
        SCOPED_TRACE(stray);
        ReplyHeaderReader whole;
        EXPECT_EQ(whole.feed(reply), expected);
        // Steps of 97 and 389 sample pairs of cut points across the whole reply without trying
        // every pair. Only the last feed's verdict is checked.
        for (std::size_t a = 0; a <= reply.size(); a += 97) {
            for (std::size_t b = a; b <= reply.size(); b += 389) {
                ReplyHeaderReader pieces;
                pieces.feed(std::string_view(reply).substr(0, a));
                pieces.feed(std::string_view(reply).substr(a, b - a));
                // ASSERT_EQ stops the test at the first failing pair, which the message names.
                ASSERT_EQ(pieces.feed(std::string_view(reply).substr(b)), expected)
                    << "split at " << a << " and " << b;
            }
        }
    }
}

// Among these 3xx codes, Location, cookies and Content-Length are read for exactly the five that
// isRedirectStatus accepts. The others, 300, 304, 305, 306 and 309, leave them empty, and
// contentLength at -1.
TEST(ParseReply, EveryRedirectStatusGivesLocationAndCommonFields) {
    struct Case {
        int status;
        bool redirect;
    } cases[] = {
        {301, true },
        {302, true },
        {303, true },
        {307, true },
        {308, true },
        {300, false},
        {304, false},
        {305, false},
        {306, false},
        {309, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        http::Reply reply = http::parseReply("HTTP/1.1 " + std::to_string(c.status) +
                                             " X\r\nLocation: /next\r\nContent-Length: 3\r\n"
                                             "Set-Cookie: s=1\r\n\r\n");
        EXPECT_EQ(http::isRedirectStatus(c.status), c.redirect);
        EXPECT_EQ(reply.location, c.redirect ? "/next" : "");
        EXPECT_EQ(reply.cookies,
                  c.redirect ? std::vector<std::string>{"s=1"} : std::vector<std::string>{});
        EXPECT_EQ(reply.contentLength, c.redirect ? 3 : -1);
    }
}

// A non-digit among the three status digits, or a line too short to hold them, gives status 0.
TEST(ParseReply, StatusComesFromOffsetsNineToEleven) {
    EXPECT_EQ(http::parseReply("HTTP/1.0 301 Moved\r\n\r\n").status, 301);
    EXPECT_EQ(http::parseReply("HTTP/1.1 2x0 Odd\r\n\r\n").status, 0);
    EXPECT_EQ(http::parseReply("HTTP/1.1\r\n\r\n").status, 0);
}

// total is -1 for an unknown '*' size. A missing or non-numeric part, another unit, '*' in place
// of the range, or a last byte before the first makes the result test false.
TEST(ParseContentRange, ReadsFirstLastAndTotal) {
    auto range = http::parseContentRange("bytes 100-199/1000");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 100);
    EXPECT_EQ(range->last, 199);
    EXPECT_EQ(range->total, 1000);
    auto open = http::parseContentRange("bytes 5-9/*");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->total, -1);
    for (const char* bad :
         {"", "bytes", "bytes */1000", "items 1-2/3", "bytes 9-5/10", "bytes 1-2", "bytes 1-2/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(http::parseContentRange(bad));
    }
}

} // namespace

namespace {

// The etag name matches in lowercase and the value keeps its quotes. Last-Modified is kept as
// plain text, and a 404 leaves entityTag empty.
TEST(ParseReply, ValidatorsOfAFileReply) {
    http::Reply reply = http::parseReply("HTTP/1.1 206 Partial Content\r\n"
                                         "etag: \"5f1c-3e8\"\r\n"
                                         "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n\r\n");
    EXPECT_EQ(reply.entityTag, "\"5f1c-3e8\"");
    EXPECT_EQ(reply.lastModified, "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(http::parseReply("HTTP/1.1 404 Not Found\r\nETag: \"x\"\r\n\r\n").entityTag, "");
}

} // namespace
