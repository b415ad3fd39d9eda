#pragma once
// Which failed exchanges a connection asks again after.

#include "download/engine/engine_constants.h"
#include "download/http/exchange.h"

namespace engine {

// Whether a failure of this kind is worth another request (budget and stop aside): a
// retryable one always, a fatal one never, one that retrying cannot mend unless the
// timings say to end on it.
[[nodiscard]] bool worthRetrying(http::ExchangeResult result, const EngineTimings& timings);

} // namespace engine
