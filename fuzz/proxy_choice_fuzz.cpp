// IP address texts and the proxy rules: a proxy URL from the command line or the
// environment, and no_proxy lists. Input: a first line (an address text, a proxy URL and a
// host name), the rest a no_proxy list.
//
// Properties: an IP address written out parses back to itself, IPv6 in brackets before a
// port; a proxy URL that parses gives a non-empty name and a port from 1 to 65535, and its
// text parses back to the same host and port (without the login); a login has a user name,
// and a SOCKS one fits one-byte lengths; every host is excluded by "*" and by itself, none by
// an empty list; the choice gives no proxy exactly when none is set or the host is listed.

#include "download/http/proxy_choice.h"
#include "fuzz_support.h"
#include "platform/ip_address.h"

namespace {

using fuzzing::require;

void checkIpAddress(std::string_view text) {
    std::optional<platform::IpAddress> address = platform::parseIpAddress(text);
    if (!address)
        return;
    std::string written = platform::addressText(*address);
    require(platform::parseIpAddress(written) == address, "an address text parses back", text);
    bool ipv6 = address->family == platform::AddressFamily::ipv6;
    require(platform::hostForPort(*address) == (ipv6 ? "[" + written + "]" : written),
            "IPv6 stands in brackets before a port", text);
}

void checkProxyUrl(std::string_view text) {
    http::ParsedProxyUrl parsed = http::parseProxyUrl(text);
    require(parsed.proxy.has_value() == (parsed.fault == http::ProxyUrlFault::none),
            "a URL gives a proxy or a fault", text);
    if (!parsed.proxy)
        return;
    require(!parsed.proxy->name.empty() && parsed.proxy->port != 0, "a proxy has name and port",
            text);
    // The text names host and port only: never the login, nor the kind.
    std::optional<http::ProxyAddress> back =
        http::parseProxyUrl(http::proxyText(*parsed.proxy)).proxy;
    require(back && back->name == parsed.proxy->name && back->port == parsed.proxy->port &&
                !back->login && back->kind == http::ProxyKind::http,
            "a proxy's text parses back to its host and port", text);
    if (parsed.proxy->login) {
        require(!parsed.proxy->login->user.empty(), "a login has a user name", text);
        if (http::isSocks(*parsed.proxy))
            require(parsed.proxy->login->user.size() <= 255 &&
                        parsed.proxy->login->password.size() <= 255,
                    "a SOCKS login fits RFC 1929's one-byte lengths", text);
    }
}

void checkNoProxy(std::string_view host, std::string_view noProxy) {
    require(http::bypassesProxy(host, "*"), "a star excludes every host", host);
    require(!http::bypassesProxy(host, ""), "an empty list excludes nothing", host);
    bool listed = http::bypassesProxy(host, noProxy);
    http::ProxySettings settings;
    settings.forHttp = http::ProxyAddress{"p", 1};
    settings.noProxy = std::string(noProxy);
    require(http::proxyFor(settings, false, host).has_value() == !listed,
            "the proxy is chosen exactly when the host is not listed", host);
    require(!http::proxyFor(settings, true, host), "no https proxy, none chosen", host);
    if (!host.empty() && host.find_first_of(",* \t.:[]") == std::string_view::npos)
        require(http::bypassesProxy(host, host), "a host lists itself", host);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzzing::bytesOf(data, size);
    std::size_t lineEnd = input.find('\n');
    std::string_view first = input.substr(0, lineEnd);
    std::string_view rest =
        lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);
    checkIpAddress(first);
    checkProxyUrl(first);
    checkNoProxy(first, rest);
    return 0;
}
