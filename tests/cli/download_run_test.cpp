#include "cli/download_run.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadRun, ToolEndsAtOnceWhatRetryingCannotMend) {
    RunSettings settings;
    settings.retries = 7;
    const engine::EngineTimings timings = engineTimingsFor(settings);
    EXPECT_TRUE(timings.endOnPermanentFailure);
    EXPECT_EQ(timings.retryBudget, 7);
    EXPECT_GT(timings.receiveBufferSize, engine::dataBufferSize);
    EXPECT_FALSE(engine::EngineTimings{}.endOnPermanentFailure) << "the window keeps its retries";
}

} // namespace
