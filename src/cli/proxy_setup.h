#pragma once
// The proxies of a run, from --proxy / --no-proxy or else from the environment's
// http_proxy, https_proxy, all_proxy and no_proxy (lower case first, then upper case; an
// empty value counts as unset; a scheme's own variable before all_proxy). HTTP_PROXY in upper case is never read: a CGI program gets a request's
// "Proxy:" header under that name, so a client could choose the proxy. --proxy serves http
// and https addresses alike; no_proxy applies to it too. A --proxy URL that cannot be used
// refuses the run; a variable's only the addresses that need it. Every message names where
// the URL came from and never shows its password.

#include "download/http/proxy_choice.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The value of an environment variable, nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct ProxySetup {
    http::ProxySettings settings;
    std::string refusal; // of the --proxy URL; empty when it can be used
};

[[nodiscard]] ProxySetup setUpProxies(const std::optional<std::string>& proxyOption,
                                      bool noProxyOption, const EnvironmentLookup& environment);

// The line that refuses the address because the proxy it needs cannot be used; empty
// when it can be fetched (or is no address at all, which is refused elsewhere).
[[nodiscard]] std::string unusableProxyRefusal(const http::ProxySettings& settings,
                                               std::string_view address);

// The process's own environment.
std::optional<std::string> processEnvironment(std::string_view name);
