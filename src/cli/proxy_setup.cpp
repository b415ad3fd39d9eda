/*
 * Turns --proxy and --no-proxy, or else the environment, into the run's http::ProxySettings,
 * parsing each URL with http::parseProxyUrl. A --proxy URL that fails becomes the run's refusal. A
 * variable's failure is stored in the settings as a one-line message, which unusableProxyRefusal
 * gives back through http::unusableProxyFor for an address that needs that proxy. Each message
 * names its source and shows the value with the password hidden and control characters replaced.
 */
#include "cli/proxy_setup.h"

#include "cli/cli_texts.h"
#include "cli/hidden_password.h"
#include "download/http/address.h"
#include "text/ascii_classes.h"

#include <cstdlib>

namespace {

struct Found {
    std::string name; // the variable that gave the value
    std::string value;
};

// The first of the names that is set and not empty.
std::optional<Found> variable(const EnvironmentLookup& environment,
                              std::initializer_list<std::string_view> names) {
    // Names are tried in the order given, so lower case wins over upper case, and an empty value
    // falls through to the next name.
    for (std::string_view name : names) {
        std::optional<std::string> value = environment(name);
        if (value && !value->empty())
            return Found{std::string(name), *value};
    }
    return std::nullopt;
}

std::string_view faultText(http::ProxyUrlFault fault) {
    switch (fault) {
    case http::ProxyUrlFault::scheme:
        return proxySchemeFaultText;
    case http::ProxyUrlFault::login:
        return proxyLoginFaultText;
    case http::ProxyUrlFault::host:
        return proxyHostFaultText;
    case http::ProxyUrlFault::port:
        return proxyPortFaultText;
    case http::ProxyUrlFault::path:
        return proxyPathFaultText;
    case http::ProxyUrlFault::brackets:
        return proxyBracketsFaultText;
    case http::ProxyUrlFault::none:
        break;
    }
    // Callers ask only after no proxy was parsed; none gets an empty text.
    return {};
}

// Control characters of a value from the command line or the environment are not sent to
// the terminal.
std::string printable(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (isAsciiControl(c))
            c = '?';
    return result;
}

// "NAME=URL" as messages show it.
std::string sourceText(const Found& found) {
    return found.name + "=" + printable(withPasswordHidden(found.value));
}

// The --proxy URL; refusal is filled when it cannot be used.
std::optional<http::ProxyAddress> optionProxy(const Found& found, std::string& refusal) {
    http::ParsedProxyUrl parsed = http::parseProxyUrl(found.value);
    // The --proxy refusal spans two lines, source then fault, while variableProxy keeps the fault
    // in parentheses on one line.
    if (!parsed.proxy)
        refusal = std::string(proxyRefusedText) + sourceText(found) + "\n" +
                  std::string(faultText(parsed.fault));
    return parsed.proxy;
}

// A variable's URL; unusable is filled with one line when it cannot be used.
std::optional<http::ProxyAddress> variableProxy(const Found& found, std::string& unusable) {
    http::ParsedProxyUrl parsed = http::parseProxyUrl(found.value);
    if (!parsed.proxy)
        unusable = std::string(proxyRefusedText) + sourceText(found) + "（" +
                   std::string(faultText(parsed.fault)) + "）";
    return parsed.proxy;
}

} // namespace

ProxySetup setUpProxies(const std::optional<std::string>& proxyOption, bool noProxyOption,
                        const EnvironmentLookup& environment) {
    ProxySetup setup;
    // With --no-proxy the settings stay as constructed and the environment is not read at all.
    if (noProxyOption)
        return setup;
    http::ProxySettings& settings = setup.settings;
    settings.loginsAccepted = true;
    // no_proxy is read before the --proxy branch returns, so it limits the --proxy URL as well.
    if (std::optional<Found> noProxy = variable(environment, {"no_proxy", "NO_PROXY"}))
        settings.noProxy = noProxy->value;
    if (proxyOption) {
        settings.forHttp = optionProxy({"--proxy", *proxyOption}, setup.refusal);
        // One URL serves both schemes; when it was refused, both stay empty and the refusal holds
        // the reason.
        settings.forHttps = settings.forHttp;
        return setup;
    }
    // A scheme's own variable comes before all_proxy, which serves every scheme.
    if (std::optional<Found> http = variable(environment, {"http_proxy", "all_proxy", "ALL_PROXY"}))
        settings.forHttp = variableProxy(*http, settings.unusableForHttp);
    // https_proxy is read in both cases, while the http list above has only the lower-case
    // http_proxy before all_proxy.
    if (std::optional<Found> https =
            variable(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}))
        settings.forHttps = variableProxy(*https, settings.unusableForHttps);
    return setup;
}

std::string unusableProxyRefusal(const http::ProxySettings& settings, std::string_view address) {
    std::optional<http::AddressParts> parts = http::splitAddress(address);
    // Only http and https addresses are checked against these settings; anything else gets an
    // empty text.
    if (!parts ||
        (parts->protocol != http::Protocol::http && parts->protocol != http::Protocol::https))
        return {};
    return std::string(http::unusableProxyFor(settings, parts->protocol == http::Protocol::https,
                                              parts->hostName));
}

std::optional<std::string> processEnvironment(std::string_view name) {
    // The value is copied into a string at once, so later changes to the environment do not alter
    // what is returned.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}
