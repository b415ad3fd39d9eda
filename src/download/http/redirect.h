#pragma once
// Following a redirect of the first request.

#include "download/http/reply.h"
#include "download/http/session.h"

#include <optional>
#include <string>
#include <string_view>

namespace http {

// Most redirects followed in a row before the first request fails.
inline constexpr int redirectLimit = 20;

// The absolute "http://" or "https://" address a Location value names, resolved against
// base by the rules for relative references (RFC 3986, section 5), a relative one keeping
// base's scheme; its fragment is dropped. Nothing when the location names another scheme or
// holds a CR or LF, which would end the request line it goes into and let the server write
// header lines of its choosing.
std::optional<std::string> resolveLocation(std::string_view base, std::string_view location);

// Points the session at the reply's location: scheme (https only where TLS is available),
// host, port (the scheme's unless named), path and Referer, never with a login part; the
// cookies the reply set are kept by the rules of the address that set them. False when the
// location cannot be used or a cookie is too long or breaks a line; the session is then
// unchanged.
[[nodiscard]] bool applyRedirect(HttpSession& session, const Reply& reply);

} // namespace http
