#pragma once
// The header lines and cookies a run adds to its requests, from -H/--header,
// --user-agent, --referer and --load-cookies; checked in full before the first request.

#include "download/http/request_extras.h"

#include <optional>
#include <string>
#include <vector>

struct RequestOptions {
    std::vector<std::string> headers; // "NAME: VALUE", in order
    std::optional<std::string> userAgent;
    std::optional<std::string> referer;
    std::optional<std::string> cookieFile;
};

struct RequestSetup {
    http::RequestExtras extras;
    std::string refusal;            // why the run cannot start (exit 2); empty when it can
    std::vector<std::string> notes; // cookie lines passed over, one note each
};

// A later line for one of the engine's own headers (User-Agent, Referer, Cookie, ...)
// stands in for an earlier one; --user-agent and --referer come after every -H.
[[nodiscard]] RequestSetup setUpRequests(const RequestOptions& options);
