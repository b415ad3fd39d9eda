#pragma once
// The cookies replies set along a redirect chain, kept and sent back as a browser does
// (RFC 6265): to the host that set them, or to the domain a Domain attribute names when
// that domain covers the host; under their path; Secure ones only over https; until they
// expire. A Set-Cookie that would reach beyond its host in any doubtful way is dropped.

#include "download/http/address.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

using CookieClock = std::chrono::system_clock;

// The parts of a request address that decide which cookies go with it.
struct CookieOrigin {
    bool secure = false;  // https
    std::string hostName; // without port or brackets
    std::string path;     // the request path, query included or not
};

// Whether the cookie rules see host as an IP address: a Domain attribute cannot widen it.
[[nodiscard]] bool isIpLiteral(std::string_view host);

// RFC 6265 section 5.1.3: host is domain, or lies below it by whole labels (not an IP
// address). Both in lower case.
[[nodiscard]] bool domainMatches(std::string_view host, std::string_view domain);

// RFC 6265 section 5.1.4.
[[nodiscard]] bool pathMatches(std::string_view requestPath, std::string_view cookiePath);

// The path a cookie without a Path attribute gets: the request path up to its last '/'.
[[nodiscard]] std::string defaultCookiePath(std::string_view requestPath);

// A cookie date (RFC 6265 section 5.1.1), as the seconds since 1970; nothing when the text
// names no date.
[[nodiscard]] std::optional<std::int64_t> parseCookieDate(std::string_view text);

// One cookie as a jar keeps it.
struct StoredCookie {
    std::string name;
    std::string value;
    std::string domain; // lower case, without a leading '.'
    std::string path;
    bool hostOnly = true; // only to domain itself, not to the hosts below it
    bool secure = false;
    std::optional<CookieClock::time_point> expiry; // none: for this run
    // Given by the user (a cookie file) rather than set by a reply: never pushed out by
    // the reply cookies' count limit.
    bool fromUser = false;
    std::size_t order = 0; // of creation
};

class CookieJar {
public:
    // Takes in one Set-Cookie value received from origin. False when it cannot be kept: a
    // value too long or with a line break (which could carry a header of the server's
    // choice into the next request) — the caller refuses such a reply; a cookie the rules
    // ignore is no failure.
    [[nodiscard]] bool take(std::string_view setCookie, const CookieOrigin& origin,
                            CookieClock::time_point now = CookieClock::now());

    // "Cookie: a=1; b=2" with its line end for a request to origin, or empty.
    std::string cookieLineFor(const CookieOrigin& origin,
                              CookieClock::time_point now = CookieClock::now()) const;

    // Takes in a cookie the user gave, as it stands (its rules were checked where it was
    // read); it replaces one of the same name, domain and path.
    void add(StoredCookie cookie);

    std::size_t size() const { return cookies_.size(); }

private:
    using Cookie = StoredCookie;

    void keep(Cookie cookie, bool fromSecure, CookieClock::time_point now);
    void replaceOrAppend(Cookie cookie);

    std::vector<Cookie> cookies_;
    std::size_t nextOrder_ = 0;
};

} // namespace http
