#pragma once
// Cookies from a Netscape cookies.txt file, as browsers' export add-ons and video-site
// tools write it: one cookie a line, seven fields apart by tabs (domain, whether the hosts
// below the domain get it, path, whether it goes over https only, expiry in seconds since
// 1970 with 0 for a cookie of this run, name, value). A "#HttpOnly_" before the domain is
// part of the format; other lines starting with '#', and blank ones, are comments.

#include "download/http/cookie_jar.h"

#include <string_view>
#include <vector>

namespace http {

// What a whole file gave. A line the format does not allow is passed over and its number
// noted; a CR inside a line (one before its LF ends it as in files written on Windows) or
// a NUL anywhere makes the file unusable, since such bytes could split a request.
struct CookieFile {
    std::vector<StoredCookie> cookies; // expired ones left out
    std::vector<int> badLines;         // numbered from 1
    bool unusable = false;
    int unusableLine = 0; // the first line with a CR or NUL
};

enum class CookieLine {
    cookie,
    comment, // or blank
    expired,
    bad,
    unusable, // holds a CR or NUL
};

// One line without its line end; cookie receives it when the result is cookie.
[[nodiscard]] CookieLine parseCookieLine(std::string_view line, CookieClock::time_point now,
                                         StoredCookie& cookie);

[[nodiscard]] CookieFile parseCookieFile(std::string_view text,
                                         CookieClock::time_point now = CookieClock::now());

} // namespace http
