/*
 * Holds a session's cookies, both those from Set-Cookie replies and those the user adds. take
 * parses a Set-Cookie value, using parseCookieDate for Expires, then passes the cookie to keep.
 * keep applies the Secure rules, purges expired cookies, stores the new one through
 * replaceOrAppend, and trims reply cookies beyond the limit. cookieLineFor picks the cookies that
 * fit a request's host, path and scheme and writes them as one Cookie line. Each stored cookie
 * carries an order number that ranks it by creation.
 */
#include "download/http/cookie_jar.h"

#include "download/http/request.h"
#include "platform/ip_address.h"
#include "text/ascii_blanks.h"
#include "text/ascii_case.h"
#include "text/ascii_classes.h"

#include <algorithm>
#include <array>

namespace http {

namespace {

// Beyond this many cookies the oldest go: a redirect chain needs a handful.
constexpr std::size_t cookieCountLimit = 50;
// Later dates are taken as this one (the year 2223), within what the clock can hold.
constexpr std::int64_t latestExpirySeconds = 8'000'000'000;


//--- Dates (RFC 6265 section 5.1.1)

bool isDateDelimiter(char c) {
    // Digits, letters and ':' fall in none of these ranges. So "10:18:14" stays one token, while
    // spaces, commas and '-' split tokens.
    auto byte = static_cast<unsigned char>(c);
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40) ||
           (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
}

// Leading digits of token, between least and most of them, not followed by another digit.
std::optional<int> leadingDigits(std::string_view token, std::size_t least, std::size_t most,
                                 std::size_t& used) {
    // Every leading digit is counted, so too many digits fail instead of being cut. With least 1
    // and most 2, "09" gives 9 but "2021" gives nothing.
    std::size_t count = 0;
    while (count < token.size() && isAsciiDigit(token[count]))
        ++count;
    if (count < least || count > most)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value * 10 + (token[i] - '0');
    used = count;
    return value;
}

struct DateParts {
    std::optional<std::array<int, 3>> time;
    std::optional<int> day;
    std::optional<int> month;
    std::optional<int> year;
};

std::optional<std::array<int, 3>> timeOf(std::string_view token) {
    std::array<int, 3> fields{};
    // Reads "h:m:s" with one or two digits a field. Text after the seconds is allowed, and "10:18"
    // fails for lack of a third field.
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t used = 0;
        std::optional<int> value = leadingDigits(token, 1, 2, used);
        if (!value)
            return std::nullopt;
        fields[i] = *value;
        token.remove_prefix(used);
        if (i < 2) {
            if (!token.starts_with(':'))
                return std::nullopt;
            token.remove_prefix(1);
        }
    }
    return fields;
}

std::optional<int> monthOf(std::string_view token) {
    constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return std::nullopt;
    // Only the first three letters count, case ignored, so "June" and "JUN" both give 6.
    std::string start = asciiLowerCase(token.substr(0, 3));
    for (std::size_t i = 0; i < months.size(); ++i)
        if (start == months[i])
            return static_cast<int>(i + 1);
    return std::nullopt;
}

void readDateToken(std::string_view token, DateParts& parts) {
    std::size_t used = 0;
    // Each token fills the first still-empty part it fits, tried as time, day, month, then year.
    // For "Wed, 09 Jun 2021 10:18:14 GMT": "Wed" fits nothing, "09" is the day, "Jun" the month,
    // "2021" is too long for a day and becomes the year, "10:18:14" is the time, and "GMT" finds
    // every part already filled.
    if (!parts.time && (parts.time = timeOf(token)))
        return;
    if (!parts.day && (parts.day = leadingDigits(token, 1, 2, used)))
        return;
    if (!parts.month && (parts.month = monthOf(token)))
        return;
    if (!parts.year)
        parts.year = leadingDigits(token, 2, 4, used);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // The count starts in March, so the leap day falls at the end of a year. An era of 400 years
    // has 146097 days, and 719468 is this count's number for 1970-01-01. Example: 1970-03-01 gives
    // 59.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) {
    constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

//--- Set-Cookie

struct Attributes {
    std::optional<std::int64_t> expires; // seconds since 1970
    std::optional<std::int64_t> maxAge;  // seconds
    std::optional<std::string> domain;   // lower case, without a leading '.'
    std::optional<std::string> path;
    bool secure = false;
};

std::optional<std::int64_t> maxAgeOf(std::string_view value) {
    if (value.empty() || !(isAsciiDigit(value.front()) || value.front() == '-'))
        return std::nullopt;
    const bool negative = value.front() == '-';
    if (negative)
        value.remove_prefix(1);
    if (value.empty() || !std::all_of(value.begin(), value.end(), isAsciiDigit))
        return std::nullopt;
    std::int64_t seconds = 0;
    // Each step is clamped to a billion, so a long run of digits cannot overflow. "99999999999999"
    // gives 1000000000 and "-5" gives -5, while "5s" and "+5" give nothing.
    constexpr std::int64_t most = 1'000'000'000; // some 30 years: no download lasts that long
    for (char c : value)
        seconds = std::min(most, seconds * 10 + (c - '0'));
    return negative ? -seconds : seconds;
}

void readAttribute(std::string_view text, Attributes& attributes, std::string_view requestPath) {
    const std::size_t equals = text.find('=');
    // Names match with case ignored and blanks trimmed. A value that fails to parse leaves earlier
    // settings alone, and a later valid attribute of the same name replaces an earlier one.
    const std::string name = asciiLowerCase(withoutBlanksAround(text.substr(0, equals)));
    const std::string_view value = equals == std::string_view::npos
                                       ? std::string_view{}
                                       : withoutBlanksAround(text.substr(equals + 1));
    if (name == "expires") {
        if (std::optional<std::int64_t> date = parseCookieDate(value))
            attributes.expires = date;
    } else if (name == "max-age") {
        if (std::optional<std::int64_t> seconds = maxAgeOf(value))
            attributes.maxAge = seconds;
    } else if (name == "domain") {
        std::string_view domain = value;
        if (domain.starts_with('.'))
            domain.remove_prefix(1);
        if (!domain.empty())
            attributes.domain = asciiLowerCase(domain);
    } else if (name == "path") {
        // A value not starting with '/', an empty one included, falls back to the default path of
        // the request.
        attributes.path =
            value.starts_with('/') ? std::string(value) : defaultCookiePath(requestPath);
    } else if (name == "secure") {
        attributes.secure = true;
    }
}

std::string_view pathWithoutQuery(std::string_view path) {
    return path.substr(0, path.find_first_of("?#"));
}

} // namespace

bool isIpLiteral(std::string_view host) {
    // Brackets are removed first, so "[::1]" and "::1" are judged alike.
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    return platform::parseIpAddress(host).has_value();
}

bool domainMatches(std::string_view host, std::string_view domain) {
    if (host == domain)
        return true;
    return !domain.empty() && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.' && !isIpLiteral(host);
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    requestPath = pathWithoutQuery(requestPath);
    if (requestPath.empty())
        requestPath = "/";
    if (requestPath == cookiePath)
        return true;
    // "/docs/file" matches the cookie path "/docs", and "/docsx" does not. The query is ignored,
    // and an empty request path counts as "/".
    return requestPath.starts_with(cookiePath) &&
           (cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/');
}

std::string defaultCookiePath(std::string_view requestPath) {
    requestPath = pathWithoutQuery(requestPath);
    if (!requestPath.starts_with('/'))
        return "/";
    const std::size_t slash = requestPath.rfind('/');
    // "/a/b/c.zip?x=1" gives "/a/b". "/file" and any path not starting with '/' give "/".
    return slash == 0 ? "/" : std::string(requestPath.substr(0, slash));
}

std::optional<std::int64_t> parseCookieDate(std::string_view text) {
    DateParts parts;
    std::size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && isDateDelimiter(text[start]))
            ++start;
        std::size_t end = start;
        while (end < text.size() && !isDateDelimiter(text[end]))
            ++end;
        if (end > start)
            readDateToken(text.substr(start, end - start), parts);
        start = end;
    }
    if (!parts.time || !parts.day || !parts.month || !parts.year)
        return std::nullopt;
    int year = *parts.year;
    // Years 70 to 99 become 1970 to 1999, and 0 to 69 become 2000 to 2069, so "21" gives 2021.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    const auto [hour, minute, second] = *parts.time;
    // The day is checked against the month's real length, so "30 Feb" fails. Years before 1601 are
    // refused.
    if (year < 1601 || *parts.day < 1 || *parts.day > daysInMonth(year, *parts.month) ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return daysFromCivil(year, *parts.month, *parts.day) * 86400 + hour * 3600 + minute * 60 +
           second;
}

bool CookieJar::take(std::string_view setCookie, const CookieOrigin& origin,
                     CookieClock::time_point now) {
    // Only an overlong value or one holding a line break returns false. A value refused further
    // down still returns true but stores nothing.
    if (setCookie.size() > cookieValueLimit || holdsLineBreak(setCookie))
        return false;
    const std::size_t semicolon = setCookie.find(';');
    const std::string_view pair = setCookie.substr(0, semicolon);
    const std::size_t equals = pair.find('=');
    // A name-value pair without '=' is ignored.
    if (equals == std::string_view::npos)
        return true;
    Cookie cookie;
    cookie.name = std::string(withoutBlanksAround(pair.substr(0, equals)));
    cookie.value = std::string(withoutBlanksAround(pair.substr(equals + 1)));
    if (cookie.name.empty() || holdsControlBesidesTab(cookie.name) ||
        holdsControlBesidesTab(cookie.value))
        return true;

    Attributes attributes;
    std::string_view rest =
        semicolon == std::string_view::npos ? std::string_view{} : setCookie.substr(semicolon + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find(';');
        readAttribute(rest.substr(0, next), attributes, origin.path);
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    }

    const std::string host = asciiLowerCase(origin.hostName);
    cookie.domain = host;
    if (attributes.domain && *attributes.domain != host) {
        // Without a list of public suffixes a one-label domain ("com", "localhost") could
        // be one; an IP address cannot be widened at all.
        const bool oneLabel = attributes.domain->find('.') == std::string::npos;
        if (isIpLiteral(host) || oneLabel || !domainMatches(host, *attributes.domain))
            return true;
        cookie.domain = *attributes.domain;
        cookie.hostOnly = false;
    }
    cookie.path = attributes.path.value_or(defaultCookiePath(origin.path));
    cookie.secure = attributes.secure;
    // Max-Age wins over Expires. A Max-Age of 0 or less makes the cookie already expired, so keep
    // only deletes the cookie it names.
    if (attributes.maxAge)
        cookie.expiry = *attributes.maxAge <= 0 ? CookieClock::time_point::min()
                                                : now + std::chrono::seconds(*attributes.maxAge);
    else if (attributes.expires)
        cookie.expiry = CookieClock::time_point(
            std::chrono::seconds(std::min(*attributes.expires, latestExpirySeconds)));
    keep(std::move(cookie), origin.secure, now);
    return true;
}

// RFC 6265 section 5.3 with the later rules browsers follow: only https sets a Secure
// cookie, and plain http cannot shadow one.
void CookieJar::keep(Cookie cookie, bool fromSecure, CookieClock::time_point now) {
    // A Secure cookie from plain http is dropped. So is a plain-http cookie whose name,
    // overlapping domain and path would shadow a stored Secure cookie.
    if (cookie.secure && !fromSecure)
        return;
    if (!fromSecure) {
        for (const Cookie& old : cookies_)
            if (old.secure && old.name == cookie.name &&
                (domainMatches(old.domain, cookie.domain) ||
                 domainMatches(cookie.domain, old.domain)) &&
                pathMatches(cookie.path, old.path))
                return;
    }
    // Expired cookies are purged on every store, before the new cookie is placed.
    std::erase_if(cookies_, [now](const Cookie& old) { return old.expiry && *old.expiry <= now; });
    if (cookie.expiry && *cookie.expiry <= now) {
        // An expired cookie still deletes the one it names.
        std::erase_if(cookies_, [&](const Cookie& old) {
            return old.name == cookie.name && old.domain == cookie.domain &&
                   old.path == cookie.path;
        });
        return;
    }
    replaceOrAppend(std::move(cookie));
    const auto fromReply = [](const Cookie& c) { return !c.fromUser; };
    // At most one cookie is added per call, so removing the reply cookie with the lowest order
    // brings the count back to the limit.
    if (static_cast<std::size_t>(std::count_if(cookies_.begin(), cookies_.end(), fromReply)) >
        cookieCountLimit) {
        auto oldest = cookies_.end();
        for (auto it = cookies_.begin(); it != cookies_.end(); ++it)
            if (fromReply(*it) && (oldest == cookies_.end() || it->order < oldest->order))
                oldest = it;
        cookies_.erase(oldest);
    }
}

void CookieJar::add(StoredCookie cookie) {
    // User cookies bypass keep: no Secure checks, no expiry purge and no count limit apply to
    // them.
    cookie.fromUser = true;
    replaceOrAppend(std::move(cookie));
}

// A cookie of the same name, domain and path keeps its place in the order of creation.
void CookieJar::replaceOrAppend(Cookie cookie) {
    // A fresh number is drawn even when an existing cookie is replaced. The replaced cookie's
    // number then wins, so its rank by age stays.
    cookie.order = nextOrder_++;
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& old) {
        return old.name == cookie.name && old.domain == cookie.domain && old.path == cookie.path;
    });
    if (same != cookies_.end()) {
        cookie.order = same->order;
        cookies_.erase(same);
    }
    cookies_.push_back(std::move(cookie));
}

std::string CookieJar::cookieLineFor(const CookieOrigin& origin,
                                     CookieClock::time_point now) const {
    const std::string host = asciiLowerCase(origin.hostName);
    std::vector<const Cookie*> chosen;
    for (const Cookie& cookie : cookies_) {
        // Host-only cookies need the exact host, while others also go to hosts below their domain.
        // Secure cookies need a secure origin, and expired ones are skipped but not removed, since
        // this method is const.
        const bool hostFits =
            cookie.hostOnly ? host == cookie.domain : domainMatches(host, cookie.domain);
        if (hostFits && pathMatches(origin.path, cookie.path) &&
            (!cookie.secure || origin.secure) && !(cookie.expiry && *cookie.expiry <= now))
            chosen.push_back(&cookie);
    }
    if (chosen.empty())
        return {};
    // Longer paths first, then the older cookie (RFC 6265 section 5.4).
    std::sort(chosen.begin(), chosen.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size())
            return a->path.size() > b->path.size();
        return a->order < b->order;
    });
    std::string line = "Cookie: ";
    for (std::size_t i = 0; i < chosen.size(); ++i)
        line += (i == 0 ? "" : "; ") + chosen[i]->name + "=" + chosen[i]->value;
    return line + "\r\n";
}

} // namespace http
