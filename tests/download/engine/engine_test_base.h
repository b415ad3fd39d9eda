#pragma once
// The set-up and tear-down every engine test shares: a scripted server that listens, a
// download object with the short test timings, and at the end the object emptied and
// idle, so that no task outlives its test. Base is ::testing::Test or a TestWithParam.

#include "download/download.h"
#include "download/engine/engine_fixture.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

namespace enginetest {

template <typename Base> class EngineTestOf : public Base {
protected:
    // Set before this runs (or set again afterwards) to give the download other timings or
    // options.
    void SetUp() override {
        ASSERT_TRUE(server.waitUntilReady());
        engine::setEngineTimings(download, timings);
        engine::setDownloadOptions(download, options);
    }
    void TearDown() override {
        destroyDownload(download);
        EXPECT_TRUE(waitUntilIdle(download));
        // The server's scripts read the derived fixture's members, which go before this
        // base's server would: no script may run once they are gone.
        server.stop();
    }

    engine::EngineTimings timings = fastTimings();
    engine::DownloadOptions options;
    testsupport::ScriptedServer server;
    Download download;
};

using EngineTest = EngineTestOf<::testing::Test>;

} // namespace enginetest
