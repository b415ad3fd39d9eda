#pragma once
// Which proxy, if any, carries the requests for an address: the proxy URL's parts (an HTTP
// or a SOCKS5 proxy, with or without a login), and the rules of the http_proxy /
// https_proxy / all_proxy / no_proxy variables. Pure text work.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

enum class ProxyKind {
    http,    // whole-address requests, and CONNECT tunnels for https
    socks5,  // RFC 1928; the target's name is looked up here, its address is sent
    socks5h, // the same, with the target's name handed to the proxy
};

// A user name and password for the proxy, percent-decoded: Basic authorization for an
// HTTP proxy, the RFC 1929 method for a SOCKS5 one. Never printed.
struct ProxyLogin {
    std::string user;
    std::string password;
    bool operator==(const ProxyLogin&) const = default;
};

struct ProxyAddress {
    std::string name; // a host name or an IP address, IPv6 without brackets
    std::uint16_t port = 80;
    ProxyKind kind = ProxyKind::http;
    std::optional<ProxyLogin> login{};
    bool operator==(const ProxyAddress&) const = default;
};

// "name:port", an IPv6 address in brackets; never the login.
std::string proxyText(const ProxyAddress& proxy);

inline bool isSocks(const ProxyAddress& proxy) {
    return proxy.kind != ProxyKind::http;
}

enum class ProxyUrlFault {
    none,
    scheme,   // a scheme other than http://, socks5:// and socks5h://
    login,    // an empty user name, a broken percent escape, or a SOCKS login over 255 bytes
    host,     // no host, or a host with characters no host name has
    port,     // not a number from 1 to 65535
    path,     // anything after the authority but a lone "/"
    brackets, // "[" without a valid IPv6 address and "]"
};

struct ParsedProxyUrl {
    std::optional<ProxyAddress> proxy;
    ProxyUrlFault fault = ProxyUrlFault::none;
};

// "http://HOST:PORT", "http://HOST" (port 80) or the same without "http://";
// "socks5://HOST:PORT" and "socks5h://HOST:PORT" (port 1080 when none is given). HOST may be
// a bracketed IPv6 address; "USER:PASSWORD@" or "USER@" may come before it, with percent
// escapes for the characters it cannot hold as they are; one trailing "/" is allowed.
ParsedProxyUrl parseProxyUrl(std::string_view url);

// The proxies to use, as the command line or the environment give them.
struct ProxySettings {
    std::optional<ProxyAddress> forHttp;
    std::optional<ProxyAddress> forHttps;
    // Set when the variable of that scheme holds a URL that cannot be used: one printable
    // line that says why (without the URL's password). An address that needs it fails with
    // this line instead of going around the proxy the user asked for.
    std::string unusableForHttp;
    std::string unusableForHttps;
    std::string noProxy; // comma-separated, as no_proxy gives it
    // Windows' own bypass list, when the proxies are the ones the user set for Windows.
    std::optional<std::string> systemBypass;
    // The front end takes a login for its proxies: a proxy that asks for one is named and
    // the user told how to give it, rather than told that logins are not supported.
    bool loginsAccepted = false;
    bool operator==(const ProxySettings&) const = default;
};

// Whether no_proxy excludes the host: an entry "*" excludes every host; an IP address
// (IPv6 with or without brackets) excludes that address; a name excludes itself and every
// name ending in "." and the name; a leading "." changes nothing. Case is ignored, a port
// after an entry is ignored.
bool bypassesProxy(std::string_view host, std::string_view noProxy);

// Whether Windows' bypass list sends the host direct, as Windows' own programs read it:
// entries separated by ";" (blanks and commas too), case ignored, "*" standing for any run
// of characters ("*.example.com", "10.*"), a scheme before an entry and a port after it
// ignored; "<local>" for every name without a dot. The loopback names and addresses
// ("localhost", 127.x.x.x, ::1) go direct too unless the list holds "<-loopback>".
bool bypassesSystemList(std::string_view host, std::string_view bypassList);

// The proxy for an address with that host; secure for https addresses.
std::optional<ProxyAddress> proxyFor(const ProxySettings& settings, bool secure,
                                     std::string_view host);

// Why the address cannot be fetched with these settings: the scheme's unusable line when
// the host is not excluded by no_proxy, otherwise empty.
std::string_view unusableProxyFor(const ProxySettings& settings, bool secure,
                                  std::string_view host);

} // namespace http
