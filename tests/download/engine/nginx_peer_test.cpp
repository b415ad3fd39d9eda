/*
 * Downloads real files from an nginx process through the engine and checks them against the bytes
 * served, the number of distinct connections and the connection failures recorded. A second test
 * serves over TLS with a test certificate that the system does not trust and runs the engine with
 * default timings. That test reads the task's final reason from inside the end event. Both tests
 * are skipped when nginx is not installed.
 */
#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "support/nginx_peer.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>

namespace {

using enginetest::EventRecorder;
using testsupport::NginxPeer;

// This is the outcome code that arg4 of the end event must carry for a finished task.
constexpr std::int32_t complete = static_cast<std::int32_t>(TaskOutcome::complete);

// arg2 of each connectionStarted event names the connection, so the set counts a connection that
// started more than once only once.
std::size_t connectionsOf(const EventRecorder& recorder) {
    std::set<std::int32_t> connections;
    for (const auto& event : recorder.eventsOf(DownloadEvent::connectionStarted))
        connections.insert(event.arg2);
    return connections.size();
}

TEST(NginxPeer, FilesArriveByteForByteOverFiveConnectionsOrOne) {
    if (!NginxPeer::installed())
        GTEST_SKIP() << NginxPeer::program << " is not installed";
    NginxPeer nginx;
    // big is 8388621 bytes and is expected over five connections; small, at 20479 bytes, is one
    // byte below 20480 and is expected over one.
    const std::string big = testsupport::patternBytes(8 * 1024 * 1024 + 13, 7);
    const std::string small = testsupport::patternBytes(20479, 8);
    ASSERT_TRUE(nginx.addFile("big.bin", big));
    ASSERT_TRUE(nginx.addFile("small.bin", small));
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();

    // content refers to big or small, which outlive the loop.
    struct Case {
        const char* name;
        const std::string& content;
        std::size_t connections;
    } cases[] = {
        {"big.bin",   big,   5},
        {"small.bin", small, 1}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder, download and recorder for each case keep the files and events of the two
        // cases apart.
        testsupport::TempFolder folder;
        Download download;
        engine::setEngineTimings(download, enginetest::fastTimings());
        EventRecorder recorder;
        ASSERT_TRUE(addTask(download, enginetest::programParam(nginx.url(std::string("/") + c.name),
                                                               folder.path(), recorder)));
        ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        EXPECT_EQ(testsupport::fileDifference(folder.file(c.name), c.content), "");
        // arg3 of the end event must equal the file size; 8388621 fits in the int32.
        EXPECT_EQ(recorder.end()->arg3, static_cast<std::int32_t>(c.content.size()));
        EXPECT_EQ(recorder.end()->arg4, complete);
        EXPECT_EQ(connectionsOf(recorder), c.connections);
        EXPECT_TRUE(recorder.eventsOf(DownloadEvent::connectionFailed).empty())
            << recorder.logText();
    }
}

// The window keeps its retries for every other failure, but a certificate that the system
// does not trust ends the task at once, and the task can say why while it ends.
TEST(NginxPeer, RejectedCertificateEndsTheWindowsTaskAtOnceWithItsReason) {
    if (!NginxPeer::installed())
        GTEST_SKIP() << NginxPeer::program << " is not installed";
    testsupport::TestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.log();
    NginxPeer nginx;
    // The certificate and key come from TestCertificates, and the expected reason below says their
    // issuer is not trusted.
    nginx.useTls(certificates.good().certificate, certificates.good().key);
    ASSERT_TRUE(nginx.addFile("v.mp4", testsupport::patternBytes(100000, 3)));
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();

    testsupport::TempFolder folder;
    Download download;
    // The window's waits: retries 5 s apart. Its options are the defaults: 999 retries, no CA
    // file beside the store.
    engine::EngineTimings windowTimings;
    // A default EngineTimings gives the waits the window uses, including the 5 s between retries.
    engine::setEngineTimings(download, windowTimings);
    EventRecorder recorder;
    std::mutex lock;
    std::string reasonAtEnd;
    // The reason is read inside the taskEnded callback, while the task ends; the mutex guards
    // reasonAtEnd, which the test thread reads after the wait.
    recorder.onEvent([&](const enginetest::RecordedEvent& event) {
        if (event.type != enginetest::number(DownloadEvent::taskEnded))
            return;
        std::lock_guard guard(lock);
        reasonAtEnd = getFinalReason(download);
    });
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        addTask(download, enginetest::programParam(nginx.url("/v.mp4"), folder.path(), recorder)));
    ASSERT_TRUE(recorder.waitForEnd()) << recorder.logText();
    // With retries 5 s apart, an end within 4 s shows that the failure was not retried.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4))
        << "no retry, which would wait 5 s first";
    ASSERT_TRUE(enginetest::waitUntilIdle(download));
    EXPECT_NE(recorder.end()->arg4, complete);
    const std::string expected = "服务器证书验证失败：证书的颁发机构不受信任 (";
    std::lock_guard guard(lock);
    // Only the prefix up to the opening bracket is compared; what follows it is not checked.
    EXPECT_EQ(reasonAtEnd.substr(0, expected.size()), expected) << reasonAtEnd;
    EXPECT_TRUE(recorder.logged(reasonAtEnd)) << recorder.logText();
    // Once the download is idle, the final reason is empty again.
    EXPECT_EQ(getFinalReason(download), "") << "nothing once the object is empty";
}

} // namespace
