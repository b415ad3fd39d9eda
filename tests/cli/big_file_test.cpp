// A file of 3 GiB from nginx through the built tool at a terminal: positions, sizes and
// counters past 2^31 on the wire, in the file and in the progress lines. (Past 2^32 the
// engine and file tests check it; a file that large here would take a minute of writing to
// disk.) Heavy all the same, so the sanitizer runs leave it out.

#include "support/nginx_peer.h"
#include "support/temp_folder.h"
#include "terminal_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using namespace std::chrono_literals;
using testsupport::NginxPeer;
namespace fs = std::filesystem;

constexpr std::int64_t gib = std::int64_t{1} << 30;
// Past 2^31, with an odd tail so that no entry boundary falls on a round number.
constexpr std::int64_t bigSize = 3 * gib + 12345;
constexpr int connections = 5;

// Marks where a 32-bit position would turn negative, where each connection's range begins
// and ends, and at both ends of the file; everything between is zeros.
std::vector<NginxPeer::Mark> marksOf(std::int64_t size) {
    constexpr std::int64_t half = 2048;
    std::vector<std::int64_t> centres{half, std::int64_t{1} << 31, size - half};
    for (int i = 1; i < connections; ++i)
        centres.push_back(size / connections * i);
    std::vector<NginxPeer::Mark> marks;
    unsigned seed = 1;
    for (std::int64_t centre : centres)
        marks.push_back({centre - half, testsupport::patternBytes(2 * half, seed++)});
    return marks;
}

// Empty when the file at path holds size bytes, zeros but for the marks, else where it
// first differs. Read a piece at a time: the file never sits in memory.
std::string differenceFromMarks(const std::string& path, std::int64_t size,
                                const std::vector<NginxPeer::Mark>& marks) {
    const std::int64_t actualSize = static_cast<std::int64_t>(fs::file_size(path));
    if (actualSize != size)
        return "size " + std::to_string(actualSize) + " instead of " + std::to_string(size);
    std::ifstream in(path, std::ios::binary);
    constexpr std::int64_t pieceSize = 1 << 20;
    std::string piece(pieceSize, '\0');
    std::string expected;
    for (std::int64_t at = 0; at < size; at += pieceSize) {
        const std::int64_t length = std::min(pieceSize, size - at);
        expected.assign(static_cast<std::size_t>(length), '\0');
        for (const NginxPeer::Mark& mark : marks) {
            const std::int64_t from = std::max(mark.offset, at);
            const std::int64_t to =
                std::min(mark.offset + static_cast<std::int64_t>(mark.bytes.size()), at + length);
            if (from < to)
                expected.replace(static_cast<std::size_t>(from - at),
                                 static_cast<std::size_t>(to - from), mark.bytes,
                                 static_cast<std::size_t>(from - mark.offset),
                                 static_cast<std::size_t>(to - from));
        }
        if (!in.read(piece.data(), length))
            return "read failed at " + std::to_string(at);
        const std::string difference = testsupport::firstDifference(
            std::string_view(piece).substr(0, static_cast<std::size_t>(length)), expected);
        if (!difference.empty())
            return "in the piece at " + std::to_string(at) + ": " + difference;
    }
    return {};
}

// The percentages of the progress lines drawn, in order.
std::vector<int> drawnPercentages(const std::string& output) {
    std::vector<int> percentages;
    for (std::size_t at = output.find("% ["); at != std::string::npos;
         at = output.find("% [", at + 1)) {
        std::size_t start = at;
        while (start > 0 && output[start - 1] >= '0' && output[start - 1] <= '9')
            --start;
        if (start < at)
            percentages.push_back(std::atoi(output.substr(start, at - start).c_str()));
    }
    return percentages;
}

// What a run of the tool at a terminal left behind.
struct ToolRun {
    bool ended = false;
    int exitStatus = -1;
    long peakKib = 0; // peak resident memory
    std::string output;
};

ToolRun fetch(const std::string& url, const std::string& folder, std::chrono::seconds limit) {
    TerminalProcess tool(
        SWFDL_TOOL, {"-d", folder, "-n", std::to_string(connections), "-o", "big", "--url", url});
    ToolRun run;
    run.ended = tool.wait(limit);
    run.exitStatus = tool.exitStatus();
    run.peakKib = tool.peakResidentKib();
    run.output = tool.output();
    return run;
}

TEST(BigFile, ThreeGiBArriveByteForByteWithFlatMemoryAndTrueFigures) {
    ASSERT_TRUE(NginxPeer::installed()) << "nginx is missing: run scripts/install-deps.sh";
    NginxPeer nginx;
    ASSERT_TRUE(nginx.addSparseFile("small.bin", 8 << 20,
                                    {
                                        {0, "small"}
    }));
    const std::vector<NginxPeer::Mark> marks = marksOf(bigSize);
    ASSERT_TRUE(nginx.addSparseFile("big.bin", bigSize, marks));
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    testsupport::TempFolder folder;

    // The same tool on a file of a few MiB gives the memory it needs anyway.
    const ToolRun small = fetch(nginx.url("/small.bin"), folder.path(), 30s);
    ASSERT_TRUE(small.ended && small.exitStatus == 0) << small.output;
    fs::remove(folder.file("big.mp4"));

    const auto started = std::chrono::steady_clock::now();
    const ToolRun big = fetch(nginx.url("/big.bin"), folder.path(), 100s);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(big.ended) << big.output;
    ASSERT_EQ(big.exitStatus, 0) << big.output;
    EXPECT_EQ(differenceFromMarks(folder.file("big.mp4"), bigSize, marks), "");
    std::cout << "[          ] " << bigSize << " bytes in " << seconds << " s, peak resident "
              << big.peakKib << " KiB (" << small.peakKib << " KiB for 8 MiB)\n";
    // Data goes straight from the connection's buffer to the file: nothing grows with the size.
    EXPECT_LT(big.peakKib, small.peakKib + 16 * 1024);

    // Every drawn line has the whole size and a percentage that only grows up to 100; the
    // closing line has the whole size.
    EXPECT_NE(big.output.find(" / 3.0 GiB  "), std::string::npos) << big.output;
    const std::vector<int> percentages = drawnPercentages(big.output);
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end())) << big.output;
    for (int percent : percentages)
        EXPECT_LE(percent, 100) << big.output;
    EXPECT_NE(big.output.find("\rbig.mp4  3.0 GiB  用时 "), std::string::npos) << big.output;
    EXPECT_NE(big.output.find("下载完成："), std::string::npos) << big.output;
}

} // namespace
