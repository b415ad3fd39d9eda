#pragma once
// Which failed exchanges a connection asks again after.

#include "download/engine/download_options.h"
#include "download/http/exchange.h"

namespace engine {

// Whether a failure of this kind is worth another request (budget and stop aside): a
// retryable one always, a fatal one never, one that retrying cannot mend unless the
// policy says to end on it.
[[nodiscard]] bool worthRetrying(http::ExchangeResult result, const RetryPolicy& policy);

} // namespace engine
