#include "download/engine/output_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using engine::OutputFile;

TEST(OutputFile, WritesInAnyOrderAcrossChunksMakeTheFile) {
    testsupport::TempFolder folder;
    const std::string content = testsupport::patternBytes(3 * OutputFile::chunkSize + 4321, 3);
    OutputFile file;
    ASSERT_TRUE(file.create(folder.file("out.bin"), static_cast<std::int64_t>(content.size())));
    EXPECT_EQ(file.state(), OutputFile::State::open);
    // pieces of the size a connection writes, in shuffled order
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < content.size(); at += 20480)
        starts.push_back(at);
    std::shuffle(starts.begin(), starts.end(), std::mt19937(42));
    for (std::size_t at : starts) {
        std::string_view piece = std::string_view(content).substr(at, 20480);
        ASSERT_TRUE(file.write(static_cast<std::int64_t>(at), piece));
    }
    file.close();
    EXPECT_EQ(file.state(), OutputFile::State::closed);
    EXPECT_EQ(testsupport::fileDifference(folder.file("out.bin"), content), "");
}

TEST(OutputFile, RefusesWritesOutsideTheFileOrAfterClosing) {
    testsupport::TempFolder folder;
    OutputFile file;
    ASSERT_TRUE(file.create(folder.file("out.bin"), 100));
    EXPECT_FALSE(file.write(-1, "x"));
    EXPECT_FALSE(file.write(99, "xy"));
    EXPECT_TRUE(file.write(98, "xy"));
    file.close();
    EXPECT_FALSE(file.write(0, "x"));
    OutputFile taken;
    EXPECT_FALSE(taken.create(folder.file("out.bin"), 10));
    EXPECT_EQ(taken.state(), OutputFile::State::failed);
    EXPECT_FALSE(taken.write(0, "x"));
}

TEST(OutputFile, EmptyFileTakesNoWrites) {
    testsupport::TempFolder folder;
    OutputFile file;
    ASSERT_TRUE(file.create(folder.file("empty.bin"), 0));
    EXPECT_TRUE(file.write(0, ""));
    EXPECT_FALSE(file.write(0, "x"));
    file.close();
    EXPECT_TRUE(testsupport::fileExists(folder.file("empty.bin")));
}

} // namespace
