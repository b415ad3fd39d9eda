#include "cli/proxy_setup.h"

#include "cli/cli_texts.h"

#include <cstdlib>

namespace {

struct Found {
    std::string name; // the variable that gave the value
    std::string value;
};

// The lower-case variable wins, as curl has it; an empty one is passed over.
std::optional<Found> variable(const EnvironmentLookup& environment, std::string_view lowerName,
                              std::string_view upperName) {
    for (std::string_view name : {lowerName, upperName}) {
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
    return {};
}

// Control characters of a value from the command line or the environment are not sent to
// the terminal.
std::string printable(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return result;
}

// Parses one proxy URL; refusal is filled when it cannot be used.
std::optional<http::ProxyAddress> proxyFrom(const Found& found, std::string& refusal) {
    http::ParsedProxyUrl parsed = http::parseProxyUrl(found.value);
    if (!parsed.proxy && refusal.empty())
        refusal = std::string(proxyRefusedText) + found.name + "=" + printable(found.value) +
                  "\n" + std::string(faultText(parsed.fault));
    return parsed.proxy;
}

} // namespace

ProxySetup setUpProxies(const std::optional<std::string>& proxyOption, bool noProxyOption,
                        const EnvironmentLookup& environment) {
    ProxySetup setup;
    if (noProxyOption)
        return setup;
    if (std::optional<Found> noProxy = variable(environment, "no_proxy", "NO_PROXY"))
        setup.settings.noProxy = noProxy->value;
    if (proxyOption) {
        setup.settings.forHttp = proxyFrom({"--proxy", *proxyOption}, setup.refusal);
        setup.settings.forHttps = setup.settings.forHttp;
        return setup;
    }
    if (std::optional<Found> http = variable(environment, "http_proxy", "HTTP_PROXY"))
        setup.settings.forHttp = proxyFrom(*http, setup.refusal);
    if (std::optional<Found> https = variable(environment, "https_proxy", "HTTPS_PROXY"))
        setup.settings.forHttps = proxyFrom(*https, setup.refusal);
    return setup;
}

std::optional<std::string> processEnvironment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}
