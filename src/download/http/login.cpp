#include "download/http/login.h"

#include "text/hex_digit.h"
#include "text/ascii_case.h"

#include <algorithm>

namespace http {

namespace {

constexpr std::string_view loginMask = "***";

// Only "%XY" escapes: in a login a '+' is itself.
std::string decodeEscapes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            result +=
                static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Where the login part of the address that starts at from lies: from the authority's start
// up to and including its last '@'. Nothing when the authority holds none.
struct LoginSpan {
    std::size_t start = 0;
    std::size_t length = 0; // the '@' included
};

std::optional<LoginSpan> loginSpanAfter(std::string_view text, std::size_t authorityStart) {
    std::size_t end = text.find_first_of("/?#", authorityStart);
    std::string_view authority =
        text.substr(authorityStart,
                    end == std::string_view::npos ? std::string_view::npos : end - authorityStart);
    std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    return LoginSpan{authorityStart, at + 1};
}

// Every login part of an address in text, in order: after each "://", and at the start of
// a reference that begins with "//".
template <typename Visit> void forEachLogin(std::string_view text, Visit visit) {
    std::size_t from = 0;
    if (text.starts_with("//")) {
        if (std::optional<LoginSpan> span = loginSpanAfter(text, 2))
            visit(*span);
        from = 2;
    }
    for (std::size_t found = text.find("://", from); found != std::string_view::npos;
         found = text.find("://", found + 3))
        if (std::optional<LoginSpan> span = loginSpanAfter(text, found + 3))
            visit(*span);
}

std::string replaceLogins(std::string_view text, std::string_view replacement) {
    std::string result;
    std::size_t copied = 0;
    forEachLogin(text, [&](const LoginSpan& span) {
        if (span.start < copied)
            return;
        result.append(text.substr(copied, span.start - copied)).append(replacement);
        copied = span.start + span.length;
    });
    return result.append(text.substr(copied));
}

} // namespace

std::optional<AddressLogin> loginOf(const AddressParts& parts) {
    if (!parts.login)
        return std::nullopt;
    std::string_view login = *parts.login;
    std::size_t colon = login.find(':');
    AddressLogin result;
    result.user = decodeEscapes(login.substr(0, colon));
    if (colon != std::string_view::npos)
        result.password = decodeEscapes(login.substr(colon + 1));
    result.protocol = parts.protocol;
    result.hostName = parts.hostName;
    result.port = parts.port;
    return result;
}

bool belongsTo(const AddressLogin& login, Protocol protocol, std::string_view hostName,
               std::uint16_t port) {
    return login.protocol == protocol && login.port == port &&
           asciiEqualIgnoringCase(login.hostName, hostName);
}

std::string authorizationLine(const AddressLogin& login) {
    return "Authorization: Basic " + base64(login.user + ":" + login.password) + "\r\n";
}

std::string withoutLogin(std::string_view address) {
    return replaceLogins(address, "");
}

std::string withLoginMasked(std::string_view text) {
    return replaceLogins(text, std::string(loginMask) + "@");
}

bool holdsLogin(std::string_view text) {
    bool found = false;
    forEachLogin(text, [&found](const LoginSpan&) { found = true; });
    return found;
}

namespace {

std::string withFieldMasked(std::string_view request, std::string_view field) {
    std::size_t start = request.find(field);
    if (start == std::string_view::npos)
        return std::string(request);
    start += field.size();
    std::size_t end = request.find("\r\n", start);
    std::string_view value =
        request.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t blank = value.find(' ');
    std::string masked = blank == std::string_view::npos
                             ? std::string(loginMask)
                             : std::string(value.substr(0, blank + 1)) + std::string(loginMask);
    return std::string(request.substr(0, start)) + masked +
           (end == std::string_view::npos ? std::string() : std::string(request.substr(end)));
}

} // namespace

std::string withAuthorizationMasked(std::string_view request) {
    return withFieldMasked(withFieldMasked(request, "\r\nAuthorization: "),
                           "\r\nProxy-Authorization: ");
}

std::string base64(std::string_view bytes) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            text += k <= count ? alphabet[group >> (18 - 6 * k) & 0x3F] : '=';
    }
    return text;
}

} // namespace http
