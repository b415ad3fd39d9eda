/*
 * Exercises OutputFile, which creates a file of a given size, takes byte strings written at
 * positions inside it, and is closed; state() reports open, closed or failed. The tests write
 * pieces in shuffled order and write around 2 GiB and 4 GiB in a file larger than 4 GiB. They
 * check that writes at negative positions, past the size, after closing or after a failed create
 * are refused, and that an empty file is still created.
 */
#include "download/engine/output_file.h"
#include "platform/file_system.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using engine::OutputFile;

TEST(OutputFile, WritesInAnyOrderAcrossChunksMakeTheFile) {
    testsupport::TempFolder folder;
    // Three whole chunks and 4321 bytes, so the data ends inside a fourth, partial chunk.
    const std::string content = testsupport::patternBytes(3 * OutputFile::chunkSize + 4321, 3);
    OutputFile file;
    ASSERT_TRUE(file.create(folder.file("out.bin"), static_cast<std::int64_t>(content.size())));
    EXPECT_EQ(file.state(), OutputFile::State::open);
    // pieces of the size a connection writes, in shuffled order
    std::vector<std::size_t> starts;
    // Pieces start every 20480 bytes, and substr shortens the last one to what remains.
    for (std::size_t at = 0; at < content.size(); at += 20480)
        starts.push_back(at);
    // The fixed seed keeps the shuffled order the same on every run.
    std::shuffle(starts.begin(), starts.end(), std::mt19937(42));
    for (std::size_t at : starts) {
        std::string_view piece = std::string_view(content).substr(at, 20480);
        ASSERT_TRUE(file.write(static_cast<std::int64_t>(at), piece));
    }
    file.close();
    EXPECT_EQ(file.state(), OutputFile::State::closed);
    EXPECT_EQ(testsupport::fileDifference(folder.file("out.bin"), content), "");
}

// Where a 32-bit position would turn negative or wrap, and across the chunks the mapping
// releases, the bytes land where they belong; the file has the whole size.
TEST(OutputFile, WritesPastTwoAndFourGiBLandAtTheirPositions) {
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "a 32-bit build maps no file of this size";
    constexpr std::int64_t twoGiB = std::int64_t{1} << 31;
    constexpr std::int64_t fourGiB = std::int64_t{1} << 32;
    // The size is 4 GiB plus three chunks plus 17 bytes, so the writes around 4 GiB and the last
    // pieces all lie inside the file.
    constexpr std::int64_t size = fourGiB + 3 * OutputFile::chunkSize + 17;
    testsupport::TempFolder folder;
    const std::string path = folder.file("big.bin");
    OutputFile file;
    ASSERT_TRUE(file.create(path, size));
    // Two whole chunks around 4 GiB in the pieces a connection writes, then single pieces.
    const std::string around = testsupport::patternBytes(2 * OutputFile::chunkSize, 5);
    // These pieces cover the range from one chunk before 4 GiB to one chunk after it.
    for (std::size_t at = 0; at < around.size(); at += 20480)
        ASSERT_TRUE(file.write(fourGiB - OutputFile::chunkSize + static_cast<std::int64_t>(at),
                               std::string_view(around).substr(at, 20480)));
    struct Piece {
        std::int64_t position;
        std::string bytes;
    } pieces[] = {
        {0,              testsupport::patternBytes(20480, 6)},
        {twoGiB - 10240, testsupport::patternBytes(20480, 7)},
        {size - 20480,   testsupport::patternBytes(20480, 8)}
    };
    // The second piece starts 10240 bytes before 2^31 and ends 10240 bytes after it; the third
    // ends exactly at size.
    for (const Piece& piece : pieces)
        ASSERT_TRUE(file.write(piece.position, piece.bytes));
    // Two bytes at size - 1 would end one byte past the file, so the write is refused.
    EXPECT_FALSE(file.write(size - 1, "xy"));
    file.close();

    EXPECT_EQ(platform::fileSize(path), size);
    EXPECT_EQ(
        testsupport::firstDifference(
            testsupport::readFileAt(path, fourGiB - OutputFile::chunkSize, around.size()), around),
        "");
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.position);
        EXPECT_EQ(
            testsupport::firstDifference(
                testsupport::readFileAt(path, piece.position, piece.bytes.size()), piece.bytes),
            "");
    }
    // 2 GiB + 20480 lies beyond the piece around 2 GiB, which ends at 2 GiB + 10240, and it was
    // never written, so it reads as zeros.
    EXPECT_EQ(testsupport::readFileAt(path, twoGiB + 20480, 4), std::string(4, '\0'));
}

TEST(OutputFile, RefusesWritesOutsideTheFileOrAfterClosing) {
    testsupport::TempFolder folder;
    OutputFile file;
    ASSERT_TRUE(file.create(folder.file("out.bin"), 100));
    EXPECT_FALSE(file.write(-1, "x"));
    // 99 + 2 = 101 passes the size of 100, while 98 + 2 = 100 ends exactly at it and is taken.
    EXPECT_FALSE(file.write(99, "xy"));
    EXPECT_TRUE(file.write(98, "xy"));
    file.close();
    EXPECT_FALSE(file.write(0, "x"));
    OutputFile taken;
    // out.bin already exists, so a second create on that path fails, and the failed object refuses
    // writes.
    EXPECT_FALSE(taken.create(folder.file("out.bin"), 10));
    EXPECT_EQ(taken.state(), OutputFile::State::failed);
    EXPECT_FALSE(taken.write(0, "x"));
}

TEST(OutputFile, EmptyFileTakesNoWrites) {
    testsupport::TempFolder folder;
    OutputFile file;
    ASSERT_TRUE(file.create(folder.file("empty.bin"), 0));
    // An empty write at 0 in a 0-byte file ends at 0 and is accepted; a single byte would not fit.
    EXPECT_TRUE(file.write(0, ""));
    EXPECT_FALSE(file.write(0, "x"));
    file.close();
    // The file exists after close even though no byte was written.
    EXPECT_TRUE(testsupport::fileExists(folder.file("empty.bin")));
}

} // namespace
