#pragma once
// Reading a reply header from bytes handed over in pieces, and the record made from it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// Most bytes read before a reply header is complete, its blank line and any stray bytes
// before its status line included.
inline constexpr std::size_t replyHeaderLimit = 4097;
// Largest single read while the header is awaited.
inline constexpr std::size_t replyReadSize = 4096;

// Collects received bytes until a header is complete: "\r\n\r\n" after the first
// "HTTP/1.1" or "HTTP/1.0". The header runs from that status-line start through the blank
// line; what follows it, also when fed later, is body. Whether the reply is too long does
// not depend on how its bytes are split into pieces.
class ReplyHeaderReader {
public:
    enum class State { incomplete, complete, tooLong };

    State feed(std::string_view bytes);
    State state() const { return state_; }
    std::string_view header() const;
    std::string_view body() const;

private:
    void look();

    std::string received_;
    std::size_t headerStart_ = 0;
    std::size_t headerEnd_ = 0;
    State state_ = State::incomplete;
};

// The reply record. Fields a status does not use stay empty (content length -1).
struct Reply {
    int status = 0;
    std::string reasonPhrase;        // as the status line gives it ("Not Found"), cut short
    std::int64_t contentLength = -1; // 200, 206 and redirects; -1 when absent or unreadable
    std::string contentRange;        // 206
    std::string via;                 // 206
    std::string location;            // redirects
    std::string acceptRanges;        // 200, 206 and redirects from here on
    std::string connection;
    std::string contentType;
    std::vector<std::string> cookies; // every Set-Cookie value, in order
    std::string lastModified;
    std::string entityTag; // ETag
    std::string server;
    std::string contentDisposition;
    std::string transferEncoding; // a body in any coding but identity cannot be taken as it is
    // The server ends the connection after this reply: an HTTP/1.0 reply, or one whose
    // Connection field holds "close".
    bool closesConnection = false;
};

// 301, 302, 303, 307 and 308: the statuses that send the client elsewhere. They are all
// followed alike, since the engine only ever sends GET, which every one of them keeps.
bool isRedirectStatus(int status);

// The record of a complete header. Field names are matched in any case.
Reply parseReply(std::string_view header);

// "bytes first-last/total" of a Content-Range value; total is -1 when given as "*".
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t total = -1;
};
std::optional<ContentRange> parseContentRange(std::string_view value);

} // namespace http
