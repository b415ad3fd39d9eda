#include "download/http/reply.h"

#include "text/ascii_blanks.h"
#include "text/ascii_case.h"
#include "text/ascii_classes.h"

#include <algorithm>
#include <limits>

namespace http {

namespace {

// The value of a header line whose field name is name in any case (field names are
// case-insensitive; servers and proxies send "content-length" too), after the colon and
// the blanks that follow it, up to its line end (or, with untilLineFeed, up to the next LF
// so that a final CR stays). Nothing when the line holds another field.
std::optional<std::string> lineValue(std::string_view line, std::string_view name,
                                     bool untilLineFeed) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        !asciiEqualIgnoringCase(line.substr(0, name.size()), name))
        return std::nullopt;
    std::string_view value = withoutLeadingBlanks(line.substr(name.size() + 1));
    value = value.substr(0, value.find(untilLineFeed ? "\n" : "\r\n"));
    // Blanks around a value are not part of it; a line read to its LF keeps its CR.
    if (!untilLineFeed)
        value = value.substr(0, value.find_last_not_of(" \t") + 1);
    return std::string(value);
}

// Calls take with the value of every line of the field, in order, until it returns false.
template <typename Take>
void forEachValue(std::string_view header, std::string_view name, bool untilLineFeed, Take take) {
    for (std::size_t lineStart = header.find("\r\n"); lineStart != std::string_view::npos;
         lineStart = header.find("\r\n", lineStart + 2))
        if (std::optional<std::string> value =
                lineValue(header.substr(lineStart + 2), name, untilLineFeed))
            if (!take(std::move(*value)))
                return;
}

// The value of the first line of the field; nothing when absent.
std::optional<std::string> fieldValue(std::string_view header, std::string_view name,
                                      bool untilLineFeed = false) {
    std::optional<std::string> found;
    forEachValue(header, name, untilLineFeed, [&found](std::string value) {
        found = std::move(value);
        return false;
    });
    return found;
}

// The values of every line of the field (Set-Cookie comes once per cookie).
std::vector<std::string> fieldValues(std::string_view header, std::string_view name) {
    std::vector<std::string> values;
    forEachValue(header, name, false, [&values](std::string value) {
        values.push_back(std::move(value));
        return true;
    });
    return values;
}

// Leading decimal digits after optional blanks; nothing when there are none. Values that
// do not fit saturate.
std::optional<std::int64_t> leadingNumber(std::string_view text) {
    text = withoutLeadingBlanks(text);
    if (text.empty() || !isAsciiDigit(text.front()))
        return std::nullopt;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (std::size_t i = 0; i < text.size() && isAsciiDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return value;
}

int statusOf(std::string_view header) {
    if (header.size() < 12)
        return 0;
    int status = 0;
    for (char c : header.substr(9, 3)) {
        if (!isAsciiDigit(c))
            return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

// The words after the status code, up to the end of the status line and at most a short
// line's worth: a server may put anything there.
std::string reasonPhraseOf(std::string_view header) {
    constexpr std::size_t longestPhrase = 80;
    if (header.size() < 13 || header[12] != ' ')
        return {};
    std::string_view rest = header.substr(13);
    rest = rest.substr(0, std::min({rest.find_first_of("\r\n"), rest.size(), longestPhrase}));
    return std::string(rest);
}

std::string field(std::string_view header, std::string_view name, bool untilLineFeed = false) {
    return fieldValue(header, name, untilLineFeed).value_or("");
}

// Whether a Connection value lists "close" among its comma-separated options.
bool holdsCloseToken(std::string_view value) {
    while (!value.empty()) {
        const std::size_t comma = std::min(value.find(','), value.size());
        if (asciiEqualIgnoringCase(withoutBlanksAround(value.substr(0, comma)), "close"))
            return true;
        value.remove_prefix(std::min(comma + 1, value.size()));
    }
    return false;
}

void readCommonFields(Reply& reply, std::string_view header) {
    reply.acceptRanges = field(header, "Accept-Ranges");
    reply.connection = field(header, "Connection");
    reply.contentType = field(header, "Content-Type");
    reply.cookies = fieldValues(header, "Set-Cookie");
    reply.lastModified = field(header, "Last-Modified");
    reply.entityTag = field(header, "ETag");
    reply.server = field(header, "Server");
    reply.contentDisposition = field(header, "Content-Disposition", true);
    reply.transferEncoding = field(header, "Transfer-Encoding");
}

} // namespace

ReplyHeaderReader::State ReplyHeaderReader::feed(std::string_view bytes) {
    if (state_ == State::tooLong)
        return state_;
    received_.append(bytes);
    if (state_ == State::incomplete)
        look();
    return state_;
}

// The limit counts every byte read up to the end of the blank line, stray bytes before the
// status line included, so that the verdict does not depend on how the bytes arrive: a
// reply is refused in one piece exactly when it would be refused in many.
void ReplyHeaderReader::look() {
    std::size_t start = std::min(received_.find("HTTP/1.1"), received_.find("HTTP/1.0"));
    std::size_t blankLine =
        start == std::string::npos ? std::string::npos : received_.find("\r\n\r\n", start);
    if (blankLine == std::string::npos) {
        if (received_.size() > replyHeaderLimit)
            state_ = State::tooLong;
        return;
    }
    headerStart_ = start;
    headerEnd_ = blankLine + 4;
    state_ = headerEnd_ > replyHeaderLimit ? State::tooLong : State::complete;
}

std::string_view ReplyHeaderReader::header() const {
    if (state_ != State::complete)
        return {};
    return std::string_view(received_).substr(headerStart_, headerEnd_ - headerStart_);
}

std::string_view ReplyHeaderReader::body() const {
    if (state_ != State::complete)
        return {};
    return std::string_view(received_).substr(headerEnd_);
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Reply parseReply(std::string_view header) {
    Reply reply;
    reply.status = statusOf(header);
    reply.reasonPhrase = reasonPhraseOf(header);
    if (reply.status == 200 || isRedirectStatus(reply.status)) {
        reply.contentLength = leadingNumber(field(header, "Content-Length")).value_or(-1);
        if (reply.status != 200)
            reply.location = field(header, "Location");
        readCommonFields(reply, header);
    } else if (reply.status == 206) {
        reply.contentLength = leadingNumber(field(header, "Content-Length")).value_or(-1);
        reply.contentRange = field(header, "Content-Range");
        reply.via = field(header, "Via");
        readCommonFields(reply, header);
    }
    reply.closesConnection = header.starts_with("HTTP/1.0") || holdsCloseToken(reply.connection);
    return reply;
}

std::optional<ContentRange> parseContentRange(std::string_view value) {
    constexpr std::string_view unit = "bytes";
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    if (!value.starts_with(unit))
        return std::nullopt;
    value.remove_prefix(unit.size());
    ContentRange range;
    std::optional<std::int64_t> first = leadingNumber(value);
    std::size_t dash = value.find('-');
    std::size_t slash = value.find('/');
    if (!first || dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    std::optional<std::int64_t> last = leadingNumber(value.substr(dash + 1));
    if (!last || *last < *first)
        return std::nullopt;
    range.first = *first;
    range.last = *last;
    std::string_view total = value.substr(slash + 1);
    if (!total.starts_with("*"))
        range.total = leadingNumber(total).value_or(-2);
    if (range.total == -2)
        return std::nullopt;
    return range;
}

} // namespace http
