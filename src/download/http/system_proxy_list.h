#pragma once
// The proxy the user set for Windows, from the two texts Windows keeps: the proxy server
// and the bypass list. Pure text work; reading the texts is the platform's.

#include "download/http/proxy_choice.h"

#include <string_view>

namespace http {

// The proxies the proxy server text names, with the bypass list as the rule for going
// direct. "host:port" (or "http://host:port"; port 80 when none) serves http and https
// alike; "http=host:port;https=host:port" names a proxy per scheme, and a scheme the list
// does not name goes direct (an entry without "=" serves the schemes not named). Entries
// are separated by ";" or blanks; one that cannot be read, or names another scheme (ftp,
// socks), is passed over. No proxy at all when the text names none.
ProxySettings systemProxySettings(std::string_view proxyServer, std::string_view bypassList);

} // namespace http
