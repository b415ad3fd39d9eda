/*
 * Tests for MappedFile and the platform file-system helpers, each working in its own TempFolder.
 * createNew makes a new file at its full size and maps it, so bytes written through data() are in
 * the file after close or destruction. It refuses an existing file, a missing folder or a negative
 * size, and for zero bytes it opens without a mapping. prepareForWriting and releaseWritten must
 * leave written data as it is. setViewMappingFails makes the view fail and is cleared again before
 * any later createNew.
 */
#include "platform/file_map.h"
#include "platform/file_system.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::MappedFile;

// Only the two ends of the 100000-byte file are written, so the middle must read back as zeros.
// Moving the file leaves the source closed, and a second close on the moved object must do nothing
// harmful.
TEST(MappedFile, CreatesFileAtFullSizeAndKeepsWrites) {
    testsupport::TempFolder folder;
    std::string path = folder.file("out.bin");
    {
        MappedFile file = MappedFile::createNew(path, 100000);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(platform::fileSize(path), 100000);
        std::memcpy(file.data() + 99990, "0123456789", 10);
        std::memcpy(file.data(), "start", 5);
        MappedFile moved = std::move(file);
        EXPECT_FALSE(file.isOpen());
        moved.close();
        moved.close();
    }
    std::string content = testsupport::readFile(path);
    ASSERT_EQ(content.size(), 100000u);
    EXPECT_EQ(content.substr(0, 5), "start");
    EXPECT_EQ(content.substr(99990), "0123456789");
    // substr(5, 99985) covers offsets 5 through 99989 (5 + 99985 = 99990), exactly the gap between
    // the two writes.
    EXPECT_EQ(content.substr(5, 99985), std::string(99985, '\0'));
}

TEST(MappedFile, PreparedAndReleasedPagesKeepTheirData) {
    testsupport::TempFolder folder;
    std::string path = folder.file("out.bin");
    // The size is 3 MiB plus 123 bytes, which is not a multiple of a 4 KiB page, so the ranges end
    // partway through the last page.
    const std::string content = testsupport::patternBytes(3 * 1024 * 1024 + 123);
    {
        MappedFile file = MappedFile::createNew(path, static_cast<std::int64_t>(content.size()));
        ASSERT_TRUE(file.isOpen());
        auto size = static_cast<std::int64_t>(content.size());
        file.prepareForWriting(0, size);
        std::memcpy(file.data(), content.data(), content.size());
        file.releaseWritten(0, size);
        file.releaseWritten(5, 100); // inside one page: nothing to drop
        EXPECT_EQ(std::memcmp(file.data(), content.data(), content.size()), 0);
        file.prepareForWriting(size - 1, 1000); // reaching past the end is harmless
    }
    // An empty difference means the file on disk matches content byte for byte after the mapping
    // is gone.
    EXPECT_EQ(testsupport::fileDifference(path, content), "");
}

// A refused createNew must leave an existing file with its old contents "keep", neither truncated
// nor overwritten.
TEST(MappedFile, RefusesExistingFilesMissingFoldersAndBadSizes) {
    testsupport::TempFolder folder;
    std::string existing = folder.file("taken.bin");
    ASSERT_TRUE(testsupport::writeFile(existing, "keep"));
    EXPECT_FALSE(MappedFile::createNew(existing, 10).isOpen());
    EXPECT_EQ(testsupport::readFile(existing), "keep");
    EXPECT_FALSE(MappedFile::createNew(folder.file("missing") + "/x.bin", 10).isOpen());
    EXPECT_FALSE(MappedFile::createNew(folder.file("negative.bin"), -1).isOpen());
}

// Zero is a valid size: the file is open and exists with size 0, but data() is null, so nothing
// may be written through it.
TEST(MappedFile, ZeroBytesCreateAnEmptyFileWithoutMapping) {
    testsupport::TempFolder folder;
    std::string path = folder.file("empty.bin");
    MappedFile file = MappedFile::createNew(path, 0);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.data(), nullptr);
    file.close();
    EXPECT_EQ(platform::fileSize(path), 0);
}

// A view that cannot be mapped (a large file in a 32-bit process) after the file was
// created, and on one system already extended to full size: the file goes again.
TEST(MappedFile, FailedViewLeavesNoFile) {
    testsupport::TempFolder folder;
    std::string path = folder.file("large.bin");
    // The failure switch is set only around this one call and cleared straight after, so the
    // createNew below and later tests map normally.
    platform::setViewMappingFails(true);
    MappedFile file = MappedFile::createNew(path, 5 * 1024 * 1024);
    platform::setViewMappingFails(false);
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(testsupport::fileExists(path));
    // createNew refuses existing files, so this second call succeeding shows the failed attempt
    // removed the file it had made.
    EXPECT_TRUE(MappedFile::createNew(path, 5 * 1024 * 1024).isOpen());
}

// fileSize tests false for a missing file. lastPathSeparator gives the index of the last slash, 3
// for "a/b/c", and npos when there is none.
TEST(FileSystem, ExistenceSizeAndSeparators) {
    testsupport::TempFolder folder;
    std::string path = folder.file("f.txt");
    EXPECT_FALSE(platform::canOpenForReading(path));
    EXPECT_FALSE(platform::fileSize(path));
    ASSERT_TRUE(testsupport::writeFile(path, "12345"));
    EXPECT_TRUE(platform::canOpenForReading(path));
    EXPECT_EQ(platform::fileSize(path), 5);
    EXPECT_TRUE(platform::isPathSeparator(folder.path().back()));
    EXPECT_TRUE(platform::isPathSeparator('/'));
    EXPECT_FALSE(platform::isPathSeparator('a'));
    EXPECT_EQ(platform::lastPathSeparator("a/b/c"), 3u);
    EXPECT_EQ(platform::lastPathSeparator("abc"), std::string_view::npos);
}

} // namespace
