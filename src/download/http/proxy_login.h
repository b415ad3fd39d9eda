#pragma once
// What a proxy's login puts into requests, and what the user is told when a proxy asks for
// one (407): the proxy named by host and port, the password never.

#include "download/http/proxy_choice.h"

#include <string>

namespace http {

// "Proxy-Authorization: Basic <base64 of user:password>" with its line end; empty when
// the proxy has no login.
std::string proxyAuthorizationLine(const ProxyAddress& proxy);

// The line that ends a download on a 407 from the proxy: its login was refused, or it
// wants one (said as the window has always said it unless the front end takes logins).
std::string proxyLoginFailure(const ProxyAddress& proxy, bool loginsAccepted);

} // namespace http
