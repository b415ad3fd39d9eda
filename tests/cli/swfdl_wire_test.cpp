// What the built tool costs a real server (nginx, from its access log): each part of a file
// asked for as a closed range and sent once, and a list's files fetched one after another
// over the connection the first one opened.

#include "child_process.h"
#include "support/nginx_peer.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::NginxPeer;
namespace fs = std::filesystem;

constexpr auto toolTimeout = 60s;

class SwfdlWire : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(SWFDL_TOOL)) << SWFDL_TOOL;
        if (!NginxPeer::installed())
            GTEST_SKIP() << "no nginx";
    }

    // The access log once it holds count lines: nginx logs a reply when it is done with it.
    std::vector<NginxPeer::Served> servedOnce(std::size_t count) const {
        std::vector<NginxPeer::Served> served = nginx_.served();
        for (auto deadline = std::chrono::steady_clock::now() + 3s;
             served.size() < count && std::chrono::steady_clock::now() < deadline;
             served = nginx_.served())
            std::this_thread::sleep_for(20ms);
        return served;
    }

    NginxPeer nginx_;
    testsupport::TempFolder dir_;
};

TEST_F(SwfdlWire, EachPartIsAskedAsAClosedRangeAndSentOnce) {
    const std::string content = testsupport::patternBytes(3 * 1024 * 1024 + 5, 3);
    ASSERT_TRUE(nginx_.addFile("f.bin", content) && nginx_.start()) << nginx_.errorLog();

    RunOutput result = runProcess(
        SWFDL_TOOL, {"-d", dir_.path(), "--url", "-q", "-n", "3", "-o", "x", nginx_.url("/f.bin")},
        toolTimeout);
    ASSERT_TRUE(result.finished && result.exitStatus == 0) << result.err;
    EXPECT_EQ(testsupport::fileDifference(dir_.file("x.mp4"), content), "");

    std::vector<NginxPeer::Served> served = servedOnce(3);
    ASSERT_EQ(served.size(), 3u) << "the first request and two parts";
    EXPECT_EQ(served[0].range, "-");
    std::int64_t rangeBytes = 0;
    for (std::size_t i = 1; i < served.size(); ++i) {
        EXPECT_EQ(served[i].status, 206);
        EXPECT_EQ(served[i].range.find_first_not_of("bytes=0123456789-"), std::string::npos);
        EXPECT_NE(served[i].range.back(), '-') << "closed: " << served[i].range;
        EXPECT_EQ(served[i].bodyBytes, served[i].contentLength) << served[i].range;
        rangeBytes += served[i].bodyBytes;
    }
    // The first reply, open to the end of the file, is cut once its own part is in.
    EXPECT_GE(served[0].bodyBytes + rangeBytes, static_cast<std::int64_t>(content.size()));
    EXPECT_LT(rangeBytes, static_cast<std::int64_t>(content.size()));
}

TEST_F(SwfdlWire, ListFilesFollowEachOtherOverOneConnection) {
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i) {
        contents.push_back(testsupport::patternBytes(256 * 1024 + i, i));
        ASSERT_TRUE(nginx_.addFile("c" + std::to_string(i) + ".bin", contents.back()));
    }
    ASSERT_TRUE(nginx_.start()) << nginx_.errorLog();
    std::string list;
    for (int i = 0; i < 4; ++i)
        list += nginx_.url("/c" + std::to_string(i) + ".bin") + "\n";
    ASSERT_TRUE(testsupport::writeFile(dir_.file("list.txt"), list));

    RunOutput result = runProcess(
        SWFDL_TOOL, {"-d", dir_.path(), "--url", "-q", "-i", dir_.file("list.txt")}, toolTimeout);
    ASSERT_TRUE(result.finished && result.exitStatus == 0) << result.err;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(testsupport::fileDifference(dir_.file("c" + std::to_string(i) + ".bin"),
                                              contents[static_cast<std::size_t>(i)]),
                  "");

    std::vector<NginxPeer::Served> served = servedOnce(4);
    ASSERT_EQ(served.size(), 4u);
    for (std::size_t i = 0; i < served.size(); ++i) {
        EXPECT_EQ(served[i].status, 200);
        EXPECT_EQ(served[i].connection, served[0].connection) << "request " << i;
        EXPECT_EQ(served[i].connectionRequest, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(served[i].bodyBytes, served[i].contentLength);
    }
}

} // namespace
