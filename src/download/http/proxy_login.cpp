/*
 * Builds the Basic Proxy-Authorization line from a proxy's login and chooses the text for a 407: a
 * refusal when a login was sent; otherwise a request for one, worded by whether the front end
 * accepts logins.
 */
#include "download/http/proxy_login.h"

#include "download/http/http_texts.h"
#include "download/http/login.h"
#include "download/http/proxy_texts.h"

namespace http {

std::string proxyAuthorizationLine(const ProxyAddress& proxy) {
    if (!proxy.login)
        return {};
    return "Proxy-Authorization: Basic " + base64(proxy.login->user + ":" + proxy.login->password) +
           "\r\n";
}

std::string proxyLoginFailure(const ProxyAddress& proxy, bool loginsAccepted) {
    const std::string named = proxyText(proxy);
    if (proxy.login)
        return fillText(text::proxyLoginRefused, {named});
    // named fills both %s marks, the host in the message and the host in the example address.
    if (loginsAccepted)
        return fillText(text::proxyLoginNeeded, {named, named});
    return std::string(text::proxyNeedsLogin);
}

} // namespace http
