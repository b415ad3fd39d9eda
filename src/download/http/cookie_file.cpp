/*
 * Reads a Netscape cookies.txt text into stored cookies. parseCookieFile splits the text at each
 * LF and drops one CR before it. It hands each line to parseCookieLine, which classifies the line
 * and fills a cookie only when the line is usable and unexpired. The file collects the cookies and
 * the numbers of bad lines, and stops at the first line holding a CR or NUL.
 */
#include "download/http/cookie_file.h"

#include "text/ascii_case.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace http {

namespace {

constexpr std::string_view httpOnlyPrefix = "#HttpOnly_";
constexpr std::size_t fieldCount = 7;

// The seven fields, or nothing when the line has another number of tabs.
std::optional<std::array<std::string_view, fieldCount>> fieldsOf(std::string_view line) {
    std::array<std::string_view, fieldCount> fields;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const std::size_t tab = line.find('\t');
        // Exactly six tabs are needed: the first six fields must each end at a tab and the seventh
        // must not. So "a\tb" fails at the second field, and a line with an eighth field fails at
        // the seventh.
        if ((tab == std::string_view::npos) != (i == fieldCount - 1))
            return std::nullopt;
        fields[i] = line.substr(0, tab);
        line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
    }
    return fields;
}

std::optional<bool> flagOf(std::string_view text) {
    const std::string lower = asciiLowerCase(text);
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    return std::nullopt;
}

std::optional<std::int64_t> expiryOf(std::string_view text) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Empty text, trailing characters and negative numbers are refused. 0 passes and means a
    // cookie without expiry.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 0)
        return std::nullopt;
    return seconds;
}

// A name or value that would change the meaning of the Cookie line it goes into.
bool fitsCookieLine(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == ';';
    });
}

bool usableDomain(std::string_view domain) {
    return !domain.empty() && domain.find_first_of(" /:") == std::string_view::npos;
}

// Later dates are taken as this one (the year 2223), within what the clock can hold.
constexpr std::int64_t latestExpirySeconds = 8'000'000'000;

} // namespace

CookieLine parseCookieLine(std::string_view line, CookieClock::time_point now,
                           StoredCookie& cookie) {
    // Checked before the comment test, so a CR or NUL even in a comment line makes the file
    // unusable. The two-argument string_view is needed because a NUL would end a plain literal.
    if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
        return CookieLine::unusable;
    // The prefix is removed and the line read as an ordinary cookie. Nothing records that it was
    // HttpOnly.
    if (line.starts_with(httpOnlyPrefix))
        line.remove_prefix(httpOnlyPrefix.size());
    else if (line.starts_with('#') || line.find_first_not_of(" \t") == std::string_view::npos)
        return CookieLine::comment;
    const auto fields = fieldsOf(line);
    if (!fields)
        return CookieLine::bad;
    const auto& [domainField, subdomains, path, secure, expiry, name, value] = *fields;
    std::string_view domain = domainField;
    // ".example.com" and "example.com" are stored alike, in lower case. The subdomain field alone
    // decides whether hosts below the domain get the cookie.
    if (domain.starts_with('.'))
        domain.remove_prefix(1);
    const std::optional<bool> below = flagOf(subdomains);
    const std::optional<bool> secureOnly = flagOf(secure);
    const std::optional<std::int64_t> seconds = expiryOf(expiry);
    if (!usableDomain(domain) || !below || !secureOnly || !seconds || !path.starts_with('/') ||
        name.empty() || name.find('=') != std::string_view::npos || !fitsCookieLine(name) ||
        !fitsCookieLine(value) || !fitsCookieLine(path))
        return CookieLine::bad;
    // Reset only after every check passes, so a bad line leaves the caller's cookie untouched.
    cookie = StoredCookie{};
    cookie.name = std::string(name);
    cookie.value = std::string(value);
    cookie.domain = asciiLowerCase(domain);
    cookie.path = std::string(path);
    // An IP address has no hosts below it, whatever the flag says.
    cookie.hostOnly = !*below || isIpLiteral(cookie.domain);
    cookie.secure = *secureOnly;
    // Example: an expiry of 9999999999 is clamped to the latest expiry. An instant not after now
    // gives expired, and the file leaves that cookie out.
    if (*seconds != 0) {
        cookie.expiry =
            CookieClock::time_point(std::chrono::seconds(std::min(*seconds, latestExpirySeconds)));
        if (*cookie.expiry <= now)
            return CookieLine::expired;
    }
    return CookieLine::cookie;
}

CookieFile parseCookieFile(std::string_view text, CookieClock::time_point now) {
    CookieFile file;
    // Counts every line, comments and blanks included, so the numbers match the file as written.
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        StoredCookie cookie;
        switch (parseCookieLine(line, now, cookie)) {
        case CookieLine::cookie:
            file.cookies.push_back(std::move(cookie));
            break;
        case CookieLine::bad:
            file.badLines.push_back(number);
            break;
        case CookieLine::unusable:
            file.unusable = true;
            file.unusableLine = number;
            // Cookies read before this line stay in the result, but unusable is set and no later
            // line is read.
            return file;
        case CookieLine::comment:
        case CookieLine::expired:
            break;
        }
    }
    return file;
}

} // namespace http
