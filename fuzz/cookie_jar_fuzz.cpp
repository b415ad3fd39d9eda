// Set-Cookie values as servers along a redirect chain may send them, taken in by the
// cookie jar. Input: a choice byte (which host set them, over http or https), the request
// path, then Set-Cookie values, each ended by a zero byte.
//
// Properties: a value is refused exactly when it is too long or breaks a line; a Cookie
// line is one line of printable pairs; nothing reaches a host outside the setting host's
// own domain, a one-label name or another IP address; a cookie set over http is never one
// that only https gets.

#include "download/http/cookie_jar.h"
#include "download/http/request.h"
#include "fuzz_support.h"

#include <array>

namespace {

using fuzzing::require;

constexpr std::array<std::string_view, 4> settingHosts = {"www.media.example", "127.0.0.1",
                                                          "localhost", "::1"};
// Hosts no cookie of those setters may reach.
constexpr std::array<std::string_view, 6> strangers = {"other.example",      "example", "127.0.0.2",
                                                       "media.example.evil", "com",     "::2"};

void checkLine(const std::string& line, std::string_view account) {
    if (line.empty())
        return;
    require(line.starts_with("Cookie: ") && line.ends_with("\r\n"),
            "a Cookie line is one whole line", account);
    std::string_view pairs = std::string_view(line).substr(8, line.size() - 10);
    for (char c : pairs) {
        auto byte = static_cast<unsigned char>(c);
        require((byte >= 0x20 || byte == '\t') && byte != 0x7F,
                "a Cookie line holds no control character", account);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    const std::uint8_t choice = input.byte();
    const std::string host(settingHosts[choice % settingHosts.size()]);
    const bool secure = (choice & 4) != 0;
    const std::string path = "/" + fuzzing::withoutLineEnds(input.field());
    const http::CookieOrigin origin{secure, host, path};
    const auto now = http::CookieClock::time_point(std::chrono::seconds(1'800'000'000));

    http::CookieJar jar;
    std::string account;
    while (!input.empty()) {
        std::string_view value = input.field();
        account += std::string(value) + " | ";
        const bool expected =
            value.size() <= http::cookieValueLimit && !http::holdsLineBreak(value);
        require(jar.take(value, origin, now) == expected,
                "a value is refused exactly when it is too long or breaks a line", account);
    }
    for (bool overHttps : {false, true}) {
        const std::string own = jar.cookieLineFor({overHttps, host, path}, now);
        checkLine(own, account);
        for (std::string_view stranger : strangers)
            require(jar.cookieLineFor({overHttps, std::string(stranger), path}, now).empty(),
                    "no cookie reaches a host outside the setter's domain", account);
    }
    if (!secure)
        require(jar.cookieLineFor({false, host, path}, now) ==
                    jar.cookieLineFor({true, host, path}, now),
                "a cookie set over http is sent over http as well", account);
    return 0;
}
