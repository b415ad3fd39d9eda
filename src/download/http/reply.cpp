#include "download/http/reply.h"

#include <algorithm>
#include <limits>

namespace http {

namespace {

// The value of the first header line that starts with name, up to its line end (or, with
// untilLineFeed, up to the next LF so that a final CR stays). Empty when absent.
std::optional<std::string> fieldValue(std::string_view header, std::string_view name,
                                      bool untilLineFeed = false) {
    for (std::size_t lineStart = header.find("\r\n"); lineStart != std::string_view::npos;
         lineStart = header.find("\r\n", lineStart + 2)) {
        std::string_view line = header.substr(lineStart + 2);
        if (!line.starts_with(name))
            continue;
        std::string_view value = line.substr(name.size());
        return std::string(value.substr(0, value.find(untilLineFeed ? "\n" : "\r\n")));
    }
    return std::nullopt;
}

std::string eitherField(std::string_view header, std::string_view name, std::string_view otherName,
                        bool untilLineFeed = false) {
    if (auto value = fieldValue(header, name, untilLineFeed))
        return *value;
    return fieldValue(header, otherName, untilLineFeed).value_or("");
}

// Leading decimal digits after optional blanks; nothing when there are none. Values that
// do not fit saturate.
std::optional<std::int64_t> leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    std::int64_t value = 0;
    constexpr std::int64_t ceiling = std::numeric_limits<std::int64_t>::max() / 10 - 9;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > ceiling ? std::numeric_limits<std::int64_t>::max()
                                : value * 10 + (text[i] - '0');
    return value;
}

int statusOf(std::string_view header) {
    if (header.size() < 12)
        return 0;
    int status = 0;
    for (char c : header.substr(9, 3)) {
        if (c < '0' || c > '9')
            return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

void readCommonFields(Reply& reply, std::string_view header) {
    reply.acceptRanges = fieldValue(header, "Accept-Ranges: ").value_or("");
    reply.connection = fieldValue(header, "Connection: ").value_or("");
    reply.contentType = eitherField(header, "Content-Type: ", "Content-type: ");
    reply.cookie = eitherField(header, "Set-Cookie: ", "Set-cookie: ");
    reply.lastModified = fieldValue(header, "Last-Modified: ").value_or("");
    reply.server = fieldValue(header, "Server: ").value_or("");
    reply.contentDisposition =
        eitherField(header, "Content-Disposition: ", "Content-disposition: ", true);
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
    state_ = headerEnd_ - headerStart_ > replyHeaderLimit ? State::tooLong : State::complete;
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

Reply parseReply(std::string_view header) {
    Reply reply;
    reply.status = statusOf(header);
    switch (reply.status) {
    case 200:
    case 301:
    case 302:
        reply.contentLength =
            leadingNumber(eitherField(header, "Content-Length: ", "Content-length: ")).value_or(-1);
        if (reply.status != 200)
            reply.location = fieldValue(header, "Location: ").value_or("");
        readCommonFields(reply, header);
        break;
    case 206:
        reply.contentRange = eitherField(header, "Content-Range: ", "Content-range: ");
        reply.via = fieldValue(header, "Via: ").value_or("");
        readCommonFields(reply, header);
        break;
    default:
        break;
    }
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
