/*
 * Builds and updates the HttpSession that a task's connections share. makeSession fills it from
 * the parsed address and the task's options, then chooseProxy settles the proxy and the tunnel.
 * useRequestExtras and useProxyRules add user lines, cookies and proxy rules later, and the For
 * functions derive what each request sends from the session's current address.
 */
#include "download/http/session.h"

#include "text/ascii_case.h"
#include "download/http/proxy_login.h"

#include <charconv>

namespace http {

namespace {

std::optional<ProxyAddress> proxyAddressOf(const std::optional<std::string>& proxy) {
    if (!proxy || proxy->empty())
        return std::nullopt;
    ProxyAddress result;
    // Examples: "[::1]:8080" gives name "::1" and port 8080; in "[::1]" the last colon lies inside
    // the brackets, so no port is read; "proxy.test" gives the whole text as the name.
    std::size_t colon = proxy->rfind(':');
    std::size_t close = proxy->rfind(']');
    if (proxy->front() == '[' && close != std::string::npos) {
        result.name = proxy->substr(1, close - 1);
        colon = colon > close ? colon : std::string::npos;
    } else {
        result.name = proxy->substr(0, colon);
    }
    if (colon != std::string::npos) {
        unsigned port = 0;
        const char* first = proxy->data() + colon + 1;
        // Digits that do not parse leave port at 0, which is then stored.
        std::from_chars(first, proxy->data() + proxy->size(), port);
        result.port = static_cast<std::uint16_t>(port);
    }
    return result;
}

} // namespace

HttpSession makeSession(const AddressParts& parts, std::string_view address,
                        const std::optional<std::string>& proxy,
                        const std::optional<std::string>& referer) {
    HttpSession session;
    session.protocol = parts.protocol;
    session.address = withoutLogin(address);
    session.login = loginOf(parts);
    session.hostText = parts.hostText;
    session.hostName = parts.hostName;
    session.port = parts.port;
    session.requestPath = parts.requestPath;
    session.referer = referer ? withoutLogin(*referer) : refererOf(session.address);
    session.proxy = proxyAddressOf(proxy);
    // A new session has no proxyRules, so this only sets tunnel for the given proxy and clears the
    // SOCKS target.
    chooseProxy(session);
    return session;
}

CookieOrigin cookieOriginOf(const HttpSession& session) {
    return {isSecure(session), session.hostName, session.requestPath};
}

std::string authorizationFor(const HttpSession& session) {
    if (!session.login ||
        !belongsTo(*session.login, session.protocol, session.hostName, session.port))
        return {};
    return authorizationLine(*session.login);
}

void useRequestExtras(HttpSession& session, const RequestExtras& extras) {
    session.userHeaders = extras.headers;
    // Stored in lower case, the form that fieldsFor compares the current host against after each
    // redirect.
    session.userHeaderOrigin = {session.protocol, asciiLowerCase(session.hostName), session.port};
    for (const StoredCookie& cookie : extras.cookies)
        session.cookies.add(cookie);
    // Set only when the user gave cookies; the assignment above replaces any headers given before.
    session.cookiesOnEveryRequest = !extras.cookies.empty();
}

std::vector<HeaderField> userHeadersFor(const HttpSession& session) {
    return fieldsFor(session.userHeaders, session.userHeaderOrigin, session.protocol,
                     session.hostName, session.port);
}

std::string proxyAuthorizationFor(const HttpSession& session) {
    return forwardsToProxy(session) ? proxyAuthorizationLine(*session.proxy) : std::string();
}

void useProxyRules(HttpSession& session, const ProxySettings& rules) {
    session.proxyRules = rules;
    chooseProxy(session);
}

void chooseProxy(HttpSession& session) {
    // https goes through a CONNECT tunnel, so that TLS runs between us and the server; a
    // SOCKS proxy is a tunnel for every scheme.
    const bool secure = session.protocol == Protocol::https;
    // With rules, their choice replaces the proxy and may be none; a proxy URL that cannot be used
    // leaves its line in unusableProxy.
    if (session.proxyRules) {
        session.proxy = proxyFor(*session.proxyRules, secure, session.hostName);
        session.unusableProxy =
            std::string(unusableProxyFor(*session.proxyRules, secure, session.hostName));
    }
    session.tunnel = secure && session.proxy && !isSocks(*session.proxy);
    // Cleared on every choice, since it was looked up for the address the session had before.
    session.socksTargetAddress.reset();
}

} // namespace http
