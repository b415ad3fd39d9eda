/*
 * Checks that downloadOptionsFor makes the engine stop on permanent failures and spend
 * settings.retries as its budget, while the engine's own defaults do not stop.
 */
#include "cli/download_run.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadRun, ToolEndsAtOnceWhatRetryingCannotMend) {
    RunSettings settings;
    settings.retries = 7;
    const engine::DownloadOptions options = downloadOptionsFor(settings);
    EXPECT_TRUE(options.retry.endOnPermanentFailure);
    EXPECT_EQ(options.retry.budget, 7);
    EXPECT_GT(options.transfer.receiveBufferSize, engine::dataBufferSize);
    EXPECT_FALSE(engine::DownloadOptions{}.retry.endOnPermanentFailure)
        << "the window keeps its retries";
}

} // namespace
