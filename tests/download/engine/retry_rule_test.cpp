/*
 * Tests worthRetrying, which decides from an exchange result and a RetryPolicy whether a failed
 * exchange is tried again: retryable results are retried, fatal ones are not, and permanent ones
 * are retried only while endOnPermanentFailure is false, its default.
 */
#include "download/engine/retry_rule.h"

#include <gtest/gtest.h>

namespace {

using http::ExchangeResult;

TEST(RetryRule, PermanentFailuresEndOnlyWhenTheTimingsSaySo) {
    struct Case {
        ExchangeResult result;
        bool endOnPermanentFailure;
        bool retried;
    } cases[] = {
        {ExchangeResult::retryable, false, true },
        {ExchangeResult::retryable, true,  true },
        {ExchangeResult::permanent, false, true }, // the window keeps its retries
        {ExchangeResult::permanent, true,  false},
        {ExchangeResult::fatal,     false, false},
        {ExchangeResult::fatal,     true,  false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.result) << " " << c.endOnPermanentFailure);
        // Each case starts from a default policy and sets only the flag taken from the case.
        engine::RetryPolicy policy;
        policy.endOnPermanentFailure = c.endOnPermanentFailure;
        EXPECT_EQ(engine::worthRetrying(c.result, policy), c.retried);
    }
}

TEST(RetryRule, TheWindowKeepsItsRetriesByDefault) {
    EXPECT_FALSE(engine::RetryPolicy{}.endOnPermanentFailure);
    EXPECT_TRUE(engine::worthRetrying(ExchangeResult::permanent, engine::RetryPolicy{}));
}

} // namespace
