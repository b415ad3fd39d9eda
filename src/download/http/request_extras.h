#pragma once
// What the user adds to the requests of one download: header lines and cookies. Every
// request of the download carries them (first, redirected, range and retried requests
// alike); an Authorization or Cookie line the user wrote goes only to the host it was
// written for, and the cookies only where their own rules allow.

#include "download/http/address.h"
#include "download/http/cookie_jar.h"

#include <string>
#include <string_view>
#include <vector>

namespace http {

struct HeaderField {
    std::string name; // a token; the engine's own spelling when it names one of its lines
    std::string value;
};

struct RequestExtras {
    std::vector<HeaderField> headers; // in the order given
    std::vector<StoredCookie> cookies;
    bool empty() const { return headers.empty() && cookies.empty(); }
};

// Why a header line given as "NAME: VALUE" cannot be sent.
enum class HeaderFault {
    none,
    lineBreak, // a CR, LF or NUL: it would end the line and start one of its choosing
    noColon,
    badName,     // empty, or not a token (RFC 9110 section 5.6.2)
    badValue,    // another control character
    engineOwned, // a line the engine needs for its own work (Host, Range, Connection, ...)
};

struct ParsedHeader {
    HeaderField field;
    HeaderFault fault = HeaderFault::none;
};

// "NAME: VALUE" (blanks around the value dropped). A name the engine sends itself
// (User-Agent, Referer, Cookie, Authorization, Accept, ...) takes the engine's spelling.
[[nodiscard]] ParsedHeader parseHeaderLine(std::string_view line);

// Whether name is one of the engine's own lines that a user's line may stand in for.
[[nodiscard]] bool isEngineHeader(std::string_view name);

// Whether the named line of the engine's own is replaced by one of fields (names compare
// without regard to case).
[[nodiscard]] bool replacedBy(std::string_view name, const std::vector<HeaderField>& fields);

// request (a whole request head, ending in a blank line) with fields: each replaces the
// engine's line of the same name where it stands, the others come before the blank line
// in their order. Unchanged when fields is empty.
[[nodiscard]] std::string withHeaderFields(std::string_view request,
                                           const std::vector<HeaderField>& fields);

// The host the user's Authorization and Cookie lines were written for.
struct HeaderOrigin {
    Protocol protocol = Protocol::http;
    std::string hostName; // lower case
    std::uint16_t port = 0;
};

// The user's fields that go to this scheme, host and port: all of them at origin; elsewhere
// all but Authorization and Cookie.
[[nodiscard]] std::vector<HeaderField> fieldsFor(const std::vector<HeaderField>& fields,
                                                 const HeaderOrigin& origin, Protocol protocol,
                                                 std::string_view hostName, std::uint16_t port);

} // namespace http
