#pragma once
// The request texts the engine sends, byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

inline constexpr std::string_view userAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";

// Longest Set-Cookie value a redirect may carry into the next request.
inline constexpr std::size_t cookieValueLimit = 4086;

struct RequestParts {
    std::string_view target; // the request path, or the whole address through a proxy
    std::string_view hostText;
    std::string_view referer;   // direct requests only
    std::string_view extraLine; // empty, a Cookie line or a Range line, CR LF included
    bool viaProxy = false;
    // The connection is to carry further requests: a direct request then asks the server
    // to keep it open, and one through a proxy ends at its blank line.
    bool lasting = false;
};

// A direct request ends with "Connection: close" (lasting: "Connection: keep-alive") and a
// blank line; one through a proxy ends with "Proxy-Connection: Keep-Alive", a blank line
// and, unless lasting, one more CR LF.
std::string composeRequest(const RequestParts& parts);

// "Range: bytes=<position>-" with its line end: an open range to the end of the file.
std::string rangeLine(std::int64_t position);

// "Range: bytes=<first>-<last>" with its line end: bytes first to last, both included.
std::string rangeLine(std::int64_t first, std::int64_t last);

// "If-Range: <validator>" with its line end: the range only while the server's file is
// the one the validator (an ETag or a Last-Modified date) names.
std::string ifRangeLine(std::string_view validator);

// The bytes a request asks for: from position to last (to the end of the file when none),
// and only while the server's file is the one ifRange names (no condition when empty).
struct RangeAsk {
    std::int64_t position = 0;
    std::optional<std::int64_t> last;
    std::string ifRange;
};

// The Range line of range, and its If-Range line when it has a condition.
std::string rangeLines(const RangeAsk& range);

// Whether text holds a CR or LF: server text that would split a request line.
[[nodiscard]] bool holdsLineBreak(std::string_view text);

} // namespace http
