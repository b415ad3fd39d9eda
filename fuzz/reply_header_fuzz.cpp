// The reply-header reader fed in arbitrary pieces, and the reply record made of what it
// collects. Input: one byte n, then n piece lengths, then the received bytes.
//
// Properties: where the bytes split never changes the reader's verdict, header or body; a
// complete header starts at the first status-line start, ends at its first blank line and
// stays within the limit; bytes fed after it are body; once too long, always too long. The
// record: a status of three digits or 0, fields only for the statuses that use them, no
// field reaching past its line, and the same record whatever the case of the field names.

#include "download/http/reply.h"
#include "fuzz_support.h"

#include <algorithm>
#include <vector>

namespace {

using fuzzing::require;
using http::ReplyHeaderReader;

struct Reading {
    ReplyHeaderReader::State state;
    std::string header;
    std::string body;
};

// Feeds data in pieces of the given lengths, in turn; an empty list feeds it whole. A
// round of lengths that moves nothing on ends with the rest in one piece.
Reading readInPieces(std::string_view data, const std::vector<std::size_t>& lengths) {
    ReplyHeaderReader reader;
    if (lengths.empty())
        reader.feed(data);
    std::size_t at = 0;
    std::size_t roundStart = 0;
    for (std::size_t i = 0; !lengths.empty() && at < data.size(); ++i) {
        std::size_t length = std::min(lengths[i % lengths.size()], data.size() - at);
        reader.feed(data.substr(at, length));
        at += length;
        if ((i + 1) % lengths.size() == 0) {
            if (at == roundStart) {
                reader.feed(data.substr(at));
                at = data.size();
            }
            roundStart = at;
        }
    }
    return {reader.state(), std::string(reader.header()), std::string(reader.body())};
}

std::size_t statusLineStart(std::string_view data) {
    return std::min(data.find("HTTP/1.1"), data.find("HTTP/1.0"));
}

void checkWholeReading(std::string_view data, const Reading& whole) {
    std::size_t start = statusLineStart(data);
    std::size_t blank = start == std::string_view::npos ? start : data.find("\r\n\r\n", start);
    if (whole.state == ReplyHeaderReader::State::complete) {
        require(blank != std::string_view::npos, "a complete header has a blank line", data);
        require(whole.header == data.substr(start, blank + 4 - start),
                "the header runs from the first status line to its first blank line", data);
        require(whole.body == data.substr(blank + 4), "the body is what follows the header", data);
        require(whole.header.size() <= http::replyHeaderLimit,
                "a complete header is within the limit", data);
    } else {
        require(whole.header.empty() && whole.body.empty(),
                "an unfinished reading shows no header and no body", data);
    }
    if (whole.state == ReplyHeaderReader::State::incomplete)
        require(blank == std::string_view::npos || blank + 4 - start > http::replyHeaderLimit,
                "a header that is there is found", data);
    if (whole.state == ReplyHeaderReader::State::tooLong)
        require(data.size() > http::replyHeaderLimit, "only more than the limit is too long", data);
}

void checkLaterBytes(std::string_view data) {
    ReplyHeaderReader reader;
    ReplyHeaderReader::State before = reader.feed(data);
    std::string header(reader.header());
    std::string body(reader.body());
    ReplyHeaderReader::State after = reader.feed("after");
    if (before == ReplyHeaderReader::State::complete) {
        require(after == before && reader.header() == header && reader.body() == body + "after",
                "bytes after a complete header are body", data);
    }
    if (before == ReplyHeaderReader::State::tooLong)
        require(after == before, "too long stays too long", data);
}

// The header with every field name (the part of a line before its ':') in one case.
std::string withFieldNamesCased(std::string_view header, bool upper) {
    std::string result(header);
    for (std::size_t line = result.find("\r\n"); line != std::string::npos;
         line = result.find("\r\n", line + 2)) {
        for (std::size_t i = line + 2; i < result.size() && result[i] != ':' && result[i] != '\r';
             ++i) {
            char& c = result[i];
            if (upper && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (!upper && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

std::vector<std::string> fieldsOf(const http::Reply& reply) {
    std::vector<std::string> fields = {std::to_string(reply.status),
                                       std::to_string(reply.contentLength),
                                       reply.contentRange,
                                       reply.via,
                                       reply.location,
                                       reply.acceptRanges,
                                       reply.connection,
                                       reply.contentType,
                                       reply.lastModified,
                                       reply.server,
                                       reply.contentDisposition};
    fields.insert(fields.end(), reply.cookies.begin(), reply.cookies.end());
    return fields;
}

void checkRecord(std::string_view header) {
    http::Reply reply = http::parseReply(header);
    require(reply.status >= 0 && reply.status <= 999, "a status is three digits or 0", header);
    require(reply.contentLength >= -1, "a content length is -1 or a size", header);
    std::vector<std::string> fields = fieldsOf(reply);
    for (std::size_t i = 2; i < fields.size(); ++i) {
        require(fields[i].find("\r\n") == std::string::npos, "no field reaches past its line",
                fields[i]);
    }
    require(reply.contentDisposition.find('\n') == std::string::npos,
            "the disposition ends at its line feed", reply.contentDisposition);
    bool usesFields =
        reply.status == 200 || reply.status == 206 || http::isRedirectStatus(reply.status);
    if (!usesFields)
        require(fieldsOf(reply) == fieldsOf(http::Reply{.status = reply.status}),
                "other statuses fill no field", header);
    for (bool upper : {false, true}) {
        std::string cased = withFieldNamesCased(header, upper);
        require(fieldsOf(http::parseReply(cased)) == fields, "field names are read in any case",
                cased);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    std::vector<std::size_t> lengths;
    for (std::uint8_t count = input.byte() % 8; count > 0 && !input.empty(); --count)
        lengths.push_back(input.byte());
    std::string_view received = input.rest();

    Reading whole = readInPieces(received, {});
    checkWholeReading(received, whole);
    if (!lengths.empty()) {
        Reading pieces = readInPieces(received, lengths);
        require(pieces.state == whole.state && pieces.header == whole.header &&
                    pieces.body == whole.body,
                "where the bytes split does not change the reading", received);
    }
    checkLaterBytes(received);
    if (whole.state == ReplyHeaderReader::State::complete)
        checkRecord(whole.header);
    return 0;
}
