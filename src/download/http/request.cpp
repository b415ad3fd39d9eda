/*
 * Builds the GET request text byte for byte. composeRequest lays out the request line, Host, and
 * then either the proxy's lines or the direct set of lines; the range and If-Range helpers make
 * the extraLine that a caller passes in.
 */
#include "download/http/request.h"

namespace http {

std::string composeRequest(const RequestParts& parts) {
    std::string request;
    request.reserve(256 + parts.target.size() + parts.referer.size() + parts.extraLine.size());
    request.append("GET ").append(parts.target).append(" HTTP/1.1\r\n");
    request.append("Host: ").append(parts.hostText).append("\r\n");
    // Through a proxy, only User-Agent, the extra line and Proxy-Connection follow Host; Accept,
    // Referer and the no-cache lines go only to a server reached directly.
    if (parts.viaProxy) {
        request.append("User-Agent: ").append(userAgent).append("\r\n");
        // A proxy needs the range and the cookie as much as a server does.
        request.append(parts.extraLine);
        request.append("Proxy-Connection: Keep-Alive");
    } else {
        request.append("Accept: */*\r\n");
        request.append("Referer: ").append(parts.referer).append("\r\n");
        request.append("User-Agent: ").append(userAgent).append("\r\n");
        request.append(parts.extraLine);
        request.append("Pragma: no-cache\r\n");
        request.append("Cache-Control: no-cache\r\n");
        request.append(parts.lasting ? "Connection: keep-alive" : "Connection: close");
    }
    // The Connection or Proxy-Connection line has no line end of its own, so this ends it and adds
    // the blank line that closes the head.
    request.append("\r\n\r\n");
    // A stray line after the request would be read as the start of the next one.
    if (parts.viaProxy && !parts.lasting)
        request.append("\r\n");
    return request;
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string rangeLine(std::int64_t position) {
    return "Range: bytes=" + std::to_string(position) + "-\r\n";
}

std::string rangeLine(std::int64_t first, std::int64_t last) {
    return "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last) + "\r\n";
}

std::string ifRangeLine(std::string_view validator) {
    return "If-Range: " + std::string(validator) + "\r\n";
}

std::string rangeLines(const RangeAsk& range) {
    // Example: position 100, last 199 and a validator give "Range: bytes=100-199" with its CR LF,
    // then the If-Range line; with no last the range is "bytes=100-".
    std::string lines =
        range.last ? rangeLine(range.position, *range.last) : rangeLine(range.position);
    if (!range.ifRange.empty())
        lines += ifRangeLine(range.ifRange);
    return lines;
}

} // namespace http
