// What the built tool costs a real server (nginx, from its access log): each part of a file,
// the first one included, asked for as a closed range and sent once, and a list's files
// fetched one after another over the connection the first one opened.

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

// Body bytes nginx sent over every reply logged.
std::int64_t bodyBytesOf(const std::vector<NginxPeer::Served>& served) {
    std::int64_t bytes = 0;
    for (const NginxPeer::Served& reply : served)
        bytes += reply.bodyBytes;
    return bytes;
}

TEST_F(SwfdlWire, EachPartIsAskedAsAClosedRangeAndSentOnce) {
    const std::string content = testsupport::patternBytes(3 * 1024 * 1024 + 5, 3);
    ASSERT_TRUE(nginx_.addFile("f.bin", content) && nginx_.start()) << nginx_.errorLog();

    RunOutput result = runProcess(
        SWFDL_TOOL, {"-d", dir_.path(), "--url", "-q", "-n", "3", "-o", "x", nginx_.url("/f.bin")},
        toolTimeout);
    ASSERT_TRUE(result.finished && result.exitStatus == 0) << result.err;
    EXPECT_EQ(testsupport::fileDifference(dir_.file("x.mp4"), content), "");

    // Three parts of 1 MiB + 1 (the last + 3): the first request asks for the first MiB,
    // and the byte of the first part beyond it is asked for on its own.
    std::vector<NginxPeer::Served> served = servedOnce(4);
    ASSERT_EQ(served.size(), 4u) << "the first request, two parts and the first part's rest";
    int firstParts = 0;
    for (const NginxPeer::Served& reply : served) {
        firstParts += reply.range == "bytes=0-1048575" ? 1 : 0;
        EXPECT_EQ(reply.status, 206);
        EXPECT_EQ(reply.range.find_first_not_of("bytes=0123456789-"), std::string::npos);
        EXPECT_NE(reply.range.back(), '-') << "closed: " << reply.range;
        EXPECT_EQ(reply.bodyBytes, reply.contentLength) << reply.range;
    }
    EXPECT_EQ(firstParts, 1);
    EXPECT_EQ(bodyBytesOf(served), static_cast<std::int64_t>(content.size()));
}

// Parts of 1 MiB and more, five connections asked for: the server sends each byte once.
TEST_F(SwfdlWire, ServerSendsTheFileExactlyOnce) {
    const std::string content = testsupport::patternBytes(4 * 1024 * 1024 + 5, 4);
    ASSERT_TRUE(nginx_.addFile("g.bin", content) && nginx_.start()) << nginx_.errorLog();

    RunOutput result = runProcess(
        SWFDL_TOOL, {"-d", dir_.path(), "--url", "-q", "-n", "5", "-o", "g", nginx_.url("/g.bin")},
        toolTimeout);
    ASSERT_TRUE(result.finished && result.exitStatus == 0) << result.err;
    EXPECT_EQ(testsupport::fileDifference(dir_.file("g.mp4"), content), "");

    // Four parts (of 1 MiB + 1, the last + 4) and the byte of the first beyond its first MiB.
    std::vector<NginxPeer::Served> served = servedOnce(5);
    EXPECT_EQ(served.size(), 5u);
    EXPECT_EQ(bodyBytesOf(served), static_cast<std::int64_t>(content.size()));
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
        // Each file is smaller than the first part asked for: one 206 carries it whole.
        EXPECT_EQ(served[i].status, 206);
        EXPECT_EQ(served[i].range, "bytes=0-1048575");
        EXPECT_EQ(served[i].connection, served[0].connection) << "request " << i;
        EXPECT_EQ(served[i].connectionRequest, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(served[i].bodyBytes, served[i].contentLength);
    }
}

} // namespace
