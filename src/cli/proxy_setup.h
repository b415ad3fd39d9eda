#pragma once
// The proxies of a run, from --proxy / --no-proxy or else from the environment's
// http_proxy, https_proxy and no_proxy (lower case first, then upper case; an empty value
// counts as unset). --proxy serves http and https addresses alike; no_proxy applies to it
// too. A proxy URL that cannot be used refuses the run with a message naming where it came
// from.

#include "download/http/proxy_choice.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The value of an environment variable, nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct ProxySetup {
    http::ProxySettings settings;
    std::string refusal; // empty when the settings can be used
};

[[nodiscard]] ProxySetup setUpProxies(const std::optional<std::string>& proxyOption,
                                      bool noProxyOption, const EnvironmentLookup& environment);

// The process's own environment.
std::optional<std::string> processEnvironment(std::string_view name);
