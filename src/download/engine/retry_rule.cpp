/*
 * Sorts a failed exchange's result into worth asking again or not, with the policy deciding only
 * permanent failures.
 */
#include "download/engine/retry_rule.h"

namespace engine {

bool worthRetrying(http::ExchangeResult result, const RetryPolicy& policy) {
    switch (result) {
    case http::ExchangeResult::retryable:
        return true;
    case http::ExchangeResult::permanent:
        return !policy.endOnPermanentFailure;
    case http::ExchangeResult::success:
    case http::ExchangeResult::fatal:
    case http::ExchangeResult::changed:
    case http::ExchangeResult::stopped:
        // Success, fatal, changed and stopped results never lead to another request.
        break;
    }
    return false;
}

} // namespace engine
