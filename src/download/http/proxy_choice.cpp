/*
 * Parses a proxy URL into a ProxyAddress and decides, for each target host, whether a configured
 * proxy is used. parseProxyUrl takes off the scheme, then a login up to the last "@", then checks
 * what follows the authority, and passes the authority to splitAuthority before it reads the port;
 * a step that fails returns a ParsedProxyUrl that holds only the fault. proxyFor picks the http or
 * https proxy and drops it when bypassesProxy matches a no_proxy entry or bypassesSystemList
 * matches the Windows list. Both first reduce the host with comparableHost, so that host and
 * entries are compared in the same form.
 */
#include "download/http/proxy_choice.h"

#include "download/http/address.h"
#include "platform/ip_address.h"
#include "text/ascii_blanks.h"
#include "text/ascii_case.h"
#include "text/ascii_classes.h"
#include "text/hex_digit.h"

#include <charconv>

namespace http {

namespace {

// Only ASCII letters, digits, '-', '.' and '_' pass; anything else in an unbracketed host, such as
// '%' or a blank, gives a host fault in splitAuthority.
bool isHostCharacter(char c) {
    return isAsciiLetterOrDigit(c) || c == '-' || c == '.' || c == '_';
}

std::optional<std::uint16_t> parsePortText(std::string_view text) {
    unsigned value = 0;
    // The whole text must be digits: "8080" gives 8080; "80x" stops early, so end falls short and
    // the text is refused; "0" and "70000" are out of range; an empty or overflowing text sets
    // error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '+' || error != std::errc{} ||
        end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The scheme (any case) taken off, and the kind of proxy it names; nothing when it names
// none we speak. No scheme is http.
std::optional<std::string_view> withoutScheme(std::string_view url, ProxyKind& kind) {
    // Set before anything else, so that a URL without "://" comes back as an http proxy.
    kind = ProxyKind::http;
    std::size_t separator = url.find("://");
    if (separator == std::string_view::npos)
        return url;
    const std::string scheme = asciiLowerCase(url.substr(0, separator));
    if (scheme == "socks5")
        kind = ProxyKind::socks5;
    else if (scheme == "socks5h")
        kind = ProxyKind::socks5h;
    else if (scheme != "http")
        return std::nullopt;
    return url.substr(separator + 3);
}

// RFC 1929 carries each field behind a one-byte length.
constexpr std::size_t socksFieldLimit = 255;

// Percent escapes decoded; a "%" without two hexadecimal digits is no text at all. A "+"
// stays itself: it stands for a space only in form data.
std::optional<std::string> decodedLoginPart(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // The escape needs two more characters: "%4" at the end has i + 2 equal to the size and is
        // refused, while "%41" at the end passes.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two hex digits make one byte; "%2F" gives 2 * 16 + 15 = 47.
        result += static_cast<char>(high * 16 + low);
        // Skips both digits; the loop's ++i then moves past the second one.
        i += 2;
    }
    return result;
}

// "USER" or "USER:PASSWORD" of the URL, the password split at the first ":".
std::optional<ProxyLogin> parseLogin(std::string_view userInfo, ProxyKind kind) {
    // Without a colon, substr(0, npos) takes all of userInfo as the user, and the password below
    // decodes from an empty view to "", so "USER@" gives an empty password.
    std::size_t colon = userInfo.find(':');
    std::optional<std::string> user = decodedLoginPart(userInfo.substr(0, colon));
    std::optional<std::string> password = decodedLoginPart(
        colon == std::string_view::npos ? std::string_view{} : userInfo.substr(colon + 1));
    // An empty password is allowed, but an empty user is not: ":secret@host" is a login fault.
    if (!user || !password || user->empty())
        return std::nullopt;
    // The 255-byte limit applies only to SOCKS kinds; a login for an HTTP proxy is not limited
    // here.
    if (kind != ProxyKind::http &&
        (user->size() > socksFieldLimit || password->size() > socksFieldLimit))
        return std::nullopt;
    return ProxyLogin{*user, *password};
}

ParsedProxyUrl fault(ProxyUrlFault kind) {
    return {std::nullopt, kind};
}

// The host and the text after it ("" or ":port") of an authority.
ParsedProxyUrl splitAuthority(std::string_view authority, std::string_view& portPart) {
    ProxyAddress proxy;
    // A bracketed host is the text between '[' and the first ']', and it must parse as IPv6. It is
    // stored in addressText form without brackets, and portPart is whatever follows the ']'.
    if (authority.starts_with('[')) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return fault(ProxyUrlFault::brackets);
        std::optional<platform::IpAddress> address =
            platform::parseIpv6Address(authority.substr(1, close - 1));
        if (!address)
            return fault(ProxyUrlFault::brackets);
        proxy.name = platform::addressText(*address);
        portPart = authority.substr(close + 1);
        return {proxy, ProxyUrlFault::none};
    }
    // Outside a leading bracket pair, any '[' or ']' is refused.
    if (authority.find_first_of("[]") != std::string_view::npos)
        return fault(ProxyUrlFault::brackets);
    // Splits at the first colon, so an unbracketed IPv6 address such as "::1" leaves an empty name
    // and gives a host fault.
    std::size_t colon = authority.find(':');
    proxy.name = std::string(authority.substr(0, colon));
    // portPart keeps its ':' so that parseProxyUrl can tell ":port" from stray text after a ']'.
    portPart = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
    if (proxy.name.empty())
        return fault(ProxyUrlFault::host);
    for (char c : proxy.name)
        if (!isHostCharacter(c))
            return fault(ProxyUrlFault::host);
    return {proxy, ProxyUrlFault::none};
}

// The host of an address or of a no_proxy entry, compared in lower case, without
// brackets, port and final dot.
std::string comparableHost(std::string_view text, bool mayHavePort) {
    if (text.starts_with('[')) {
        std::size_t close = text.find(']');
        // Takes the text up to ']', or, when there is no ']', all of it after the '['; a port
        // after the ']' is dropped with the rest.
        text = text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1);
    } else if (mayHavePort && text.find(':') == text.rfind(':')) {
        text = text.substr(0, text.find(':'));
    }
    if (text.ends_with('.'))
        text.remove_suffix(1);
    return asciiLowerCase(text);
}

bool entryMatches(std::string_view entry, const std::string& host,
                  const std::optional<platform::IpAddress>& hostAddress) {
    std::string name = comparableHost(entry, true);
    // When the host is an IP address, only an entry that parses as the same address matches; the
    // name-suffix rule below is not used.
    if (hostAddress)
        return platform::parseIpAddress(name) == hostAddress;
    std::string_view suffix = name;
    if (suffix.starts_with('.'))
        suffix.remove_prefix(1);
    // An entry of "." alone reduces to nothing and matches no host.
    if (suffix.empty())
        return false;
    // A suffix must start at a label boundary: "example.com" matches "example.com" and
    // "a.example.com" but not "badexample.com", because the character before the suffix must be
    // '.'.
    return host == suffix || (host.size() > suffix.size() && host.ends_with(suffix) &&
                              host[host.size() - suffix.size() - 1] == '.');
}

// Whether text matches the pattern, where "*" stands for any run of characters.
bool matchesWildcard(std::string_view text, std::string_view pattern) {
    std::size_t star = pattern.find('*');
    if (star == std::string_view::npos)
        return text == pattern;
    if (!text.starts_with(pattern.substr(0, star)))
        return false;
    text.remove_prefix(star);
    pattern.remove_prefix(star + 1);
    // skip reaches text.size(), so the star may also take all that remains.
    for (std::size_t skip = 0; skip <= text.size(); ++skip)
        if (matchesWildcard(text.substr(skip), pattern))
            return true;
    return false;
}

// A bypass entry as it is compared: lower case, without a scheme, brackets or port.
std::string bypassPattern(std::string_view entry) {
    std::size_t scheme = entry.find("://");
    if (scheme != std::string_view::npos)
        entry.remove_prefix(scheme + 3);
    // Several colons without a '[' mean a bare IPv6 address, which is lowered whole so that none
    // of its colons is taken for a port.
    if (entry.find(':') != entry.rfind(':') && !entry.starts_with('['))
        return asciiLowerCase(entry); // a bare IPv6 address
    return comparableHost(entry, true);
}

bool isLoopback(const std::string& host) {
    if (host == "localhost")
        return true;
    std::optional<platform::IpAddress> address = platform::parseIpAddress(host);
    return address && (address == platform::IpAddress::ipv6Loopback() || host.starts_with("127."));
}

} // namespace

std::string proxyText(const ProxyAddress& proxy) {
    return hostAndPort(proxy.name, proxy.port);
}

ParsedProxyUrl parseProxyUrl(std::string_view url) {
    ProxyKind kind = ProxyKind::http;
    std::optional<std::string_view> rest = withoutScheme(url, kind);
    if (!rest)
        return fault(ProxyUrlFault::scheme);
    // The login ends at the last "@", so that a password with "@" or "/" in it stays whole.
    std::optional<ProxyLogin> login;
    // With "u:p@ss@host:8080", the login is "u:p@ss" and the authority is "host:8080".
    if (std::size_t at = rest->rfind('@'); at != std::string_view::npos) {
        login = parseLogin(rest->substr(0, at), kind);
        if (!login)
            return fault(ProxyUrlFault::login);
        rest->remove_prefix(at + 1);
    }
    std::size_t slash = rest->find('/');
    std::string_view authority = rest->substr(0, slash);
    // The path is looked for only after the login is gone, so a '/' in the password cannot end the
    // authority; "host/x" gives a path fault.
    if (slash != std::string_view::npos && rest->substr(slash) != "/")
        return fault(ProxyUrlFault::path);
    std::string_view portPart;
    ParsedProxyUrl parsed = splitAuthority(authority, portPart);
    if (parsed.proxy) {
        parsed.proxy->kind = kind;
        parsed.proxy->login = std::move(login);
        // SOCKS kinds default to 1080 before the port is read; http keeps the default of 80 that
        // ProxyAddress starts with.
        if (kind != ProxyKind::http)
            parsed.proxy->port = 1080;
    }
    // Returns splitAuthority's fault as it is, or a proxy with its default port when no port text
    // follows.
    if (!parsed.proxy || portPart.empty())
        return parsed;
    std::optional<std::uint16_t> port;
    if (portPart.front() == ':')
        port = parsePortText(portPart.substr(1));
    if (!port)
        return fault(portPart.front() == ':' ? ProxyUrlFault::port : ProxyUrlFault::brackets);
    parsed.proxy->port = *port;
    return parsed;
}

bool bypassesProxy(std::string_view host, std::string_view noProxy) {
    // The host is reduced without cutting a port, so an IPv6 host keeps all its colons.
    std::string wanted = comparableHost(host, false);
    std::optional<platform::IpAddress> wantedAddress = platform::parseIpAddress(wanted);
    while (!noProxy.empty()) {
        std::size_t comma = noProxy.find(',');
        std::string_view entry = withoutBlanksAround(noProxy.substr(0, comma));
        // The entry is cut off before it is tested, so that a "*" or a match returns without
        // reading further; empty entries, as in "a,,b", are skipped.
        noProxy = comma == std::string_view::npos ? std::string_view{} : noProxy.substr(comma + 1);
        if (entry == "*")
            return true;
        if (!entry.empty() && entryMatches(entry, wanted, wantedAddress))
            return true;
    }
    return false;
}

bool bypassesSystemList(std::string_view host, std::string_view bypassList) {
    const std::string wanted = comparableHost(host, false);
    // Loopback hosts go direct unless "<-loopback>" appears. The verdict is formed only after the
    // whole list is read, so the position of that entry does not matter.
    bool loopbackDirect = true;
    bool local = false;
    bool listed = false;
    while (!bypassList.empty()) {
        std::size_t end = bypassList.find_first_of("; \t,");
        std::string_view entry = bypassList.substr(0, end);
        bypassList =
            end == std::string_view::npos ? std::string_view{} : bypassList.substr(end + 1);
        if (entry.empty())
            continue;
        if (asciiLowerCase(entry) == "<local>")
            local = true;
        else if (asciiLowerCase(entry) == "<-loopback>")
            loopbackDirect = false;
        else if (matchesWildcard(wanted, bypassPattern(entry)))
            listed = true;
    }
    const bool plainName = wanted.find_first_of(".:") == std::string::npos;
    return listed || (local && plainName) || (loopbackDirect && isLoopback(wanted));
}

std::optional<ProxyAddress> proxyFor(const ProxySettings& settings, bool secure,
                                     std::string_view host) {
    const std::optional<ProxyAddress>& proxy = secure ? settings.forHttps : settings.forHttp;
    // no_proxy is checked first; the Windows list is consulted only when systemBypass is set, and
    // either one can send the host direct.
    if (!proxy || bypassesProxy(host, settings.noProxy))
        return std::nullopt;
    if (settings.systemBypass && bypassesSystemList(host, *settings.systemBypass))
        return std::nullopt;
    return proxy;
}

std::string_view unusableProxyFor(const ProxySettings& settings, bool secure,
                                  std::string_view host) {
    const std::string& unusable = secure ? settings.unusableForHttps : settings.unusableForHttp;
    // Only no_proxy is consulted here; the Windows bypass list does not clear the line. An empty
    // line means the scheme's variable held nothing unusable.
    if (unusable.empty() || bypassesProxy(host, settings.noProxy))
        return {};
    return unusable;
}

} // namespace http
