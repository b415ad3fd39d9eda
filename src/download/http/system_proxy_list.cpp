/*
 * Splits the Windows proxy server text into entries and lets takeEntry sort each one into a
 * per-scheme slot. It then fills http and https from their own slot, or else from the slot without
 * a scheme.
 */
#include "download/http/system_proxy_list.h"
#include "text/ascii_case.h"

#include <optional>
#include <string>

namespace http {

namespace {

struct ListedProxies {
    std::optional<ProxyAddress> forHttp;
    std::optional<ProxyAddress> forHttps;
    std::optional<ProxyAddress> forAll; // an entry without a scheme
};

void takeEntry(std::string_view entry, ListedProxies& listed) {
    // The text before '=' is the scheme, lower-cased. Without '=', the whole entry is the address
    // and the scheme is empty.
    std::size_t equals = entry.find('=');
    std::string scheme =
        equals == std::string_view::npos ? "" : asciiLowerCase(entry.substr(0, equals));
    std::optional<ProxyAddress> proxy =
        parseProxyUrl(equals == std::string_view::npos ? entry : entry.substr(equals + 1)).proxy;
    // The window speaks to plain HTTP proxies only, and has no login to give.
    if (!proxy || proxy->kind != ProxyKind::http || proxy->login)
        return;
    // The first usable entry of each kind wins; later duplicates are ignored.
    if (scheme.empty() && !listed.forAll)
        listed.forAll = proxy;
    else if (scheme == "http" && !listed.forHttp)
        listed.forHttp = proxy;
    else if (scheme == "https" && !listed.forHttps)
        listed.forHttps = proxy;
}

} // namespace

ProxySettings systemProxySettings(std::string_view proxyServer, std::string_view bypassList) {
    ListedProxies listed;
    while (!proxyServer.empty()) {
        std::size_t end = proxyServer.find_first_of("; \t");
        // end is 0 when the text starts with a separator, as after ";;" or "; ", so empty entries
        // are skipped.
        if (end != 0)
            takeEntry(proxyServer.substr(0, end), listed);
        proxyServer =
            end == std::string_view::npos ? std::string_view{} : proxyServer.substr(end + 1);
    }
    ProxySettings settings;
    settings.forHttp = listed.forHttp ? listed.forHttp : listed.forAll;
    settings.forHttps = listed.forHttps ? listed.forHttps : listed.forAll;
    // A bypass list with no proxy named yields empty settings.
    if (settings.forHttp || settings.forHttps)
        settings.systemBypass = std::string(bypassList);
    return settings;
}

} // namespace http
