/*
 * Checks the record file helpers on a real temporary folder: whole-file replacement with and
 * without durability, refusal to follow a link planted at the temporary name, reads limited to
 * regular files, entry facts that tell links and hard links apart, and removal of an entry already
 * gone. Each test gets a fresh TempFolder, so a folder listing holds only what that test made.
 */
#include "platform/record_files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TempFolder;

TEST(RecordFiles, ReplacesAFileWholeAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string path = folder.file("clip.mp4.swfdl");
    // The old content is longer than the new, so a replacement that overwrote in place instead of
    // whole would leave old bytes after "new".
    ASSERT_TRUE(testsupport::writeFile(path, "old record, longer than the new one"));
    for (bool durable : {true, false}) {
        SCOPED_TRACE(durable);
        ASSERT_TRUE(platform::replaceFileWhole(path, "new", durable));
        EXPECT_EQ(testsupport::readFile(path), "new");
        // The listing after each round shows no temporary name was left beside the record.
        std::vector<std::string> names = platform::folderEntryNames(folder.path());
        EXPECT_EQ(names, (std::vector<std::string>{"clip.mp4.swfdl"}));
    }
}

// A link planted at the usual temporary name is never written through: the file it points
// to stays as it was, and the record is written by way of a unique name.
TEST(RecordFiles, PlantedLinkAtTheTemporaryNameIsNotFollowed) {
    TempFolder folder;
    const std::string path = folder.file("clip.mp4.swfdl");
    const std::string victim = folder.file("victim");
    ASSERT_TRUE(testsupport::writeFile(victim, "precious"));
    // The link takes the exact name path + ".tmp", beside the record it is meant to catch.
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_TRUE(platform::replaceFileWhole(path, "record", true));
    EXPECT_EQ(testsupport::readFile(victim), "precious");
    EXPECT_EQ(testsupport::readFile(path), "record");
}

TEST(RecordFiles, ReadsOnlyRegularFilesNeverThroughALinkOrAPipe) {
    TempFolder folder;
    const std::string plain = folder.file("plain");
    ASSERT_TRUE(testsupport::writeFile(plain, "text"));
    ASSERT_EQ(::symlink(plain.c_str(), folder.file("link").c_str()), 0);
    // Opening a FIFO for reading blocks until a writer appears, so a read that did not refuse it
    // would hang here.
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    EXPECT_EQ(platform::readSmallFile(plain, 100), "text");
    EXPECT_EQ(platform::readSmallFile(folder.file("link"), 100), std::nullopt);
    EXPECT_EQ(platform::readSmallFile(folder.file("pipe"), 100), std::nullopt);
    EXPECT_EQ(platform::readSmallFile(folder.file("none"), 100), std::nullopt);
    // A longer file reads past the limit, so that the caller sees it is too long.
    ASSERT_TRUE(testsupport::writeFile(plain, std::string(100000, 'x')));
    std::optional<std::string> longer = platform::readSmallFile(plain, 10);
    ASSERT_TRUE(longer);
    // The two bounds show the read went past the limit of 10 without loading all 100000 bytes.
    EXPECT_GT(longer->size(), 10u);
    EXPECT_LT(longer->size(), 100000u);
}

TEST(RecordFiles, EntryFactsTellLinksAndSecondNamesApart) {
    TempFolder folder;
    const std::string plain = folder.file("plain");
    ASSERT_TRUE(testsupport::writeFile(plain, "12345"));
    std::optional<platform::EntryFacts> facts = platform::entryFacts(plain);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->regular);
    EXPECT_TRUE(facts->ownSingleName);
    EXPECT_EQ(facts->size, 5);
    EXPECT_GT(facts->writtenNanoseconds, 0);

    ASSERT_EQ(::symlink(plain.c_str(), folder.file("link").c_str()), 0);
    facts = platform::entryFacts(folder.file("link"));
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->regular);
    // Facts describe the link itself, not its target: a link is neither regular nor counted as the
    // target's own single name.
    EXPECT_FALSE(facts->ownSingleName);

    ASSERT_EQ(::link(plain.c_str(), folder.file("second").c_str()), 0);
    facts = platform::entryFacts(plain);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->regular);
    // A second hard name raises the link count, so the original path loses ownSingleName while
    // staying regular.
    EXPECT_FALSE(facts->ownSingleName);

    EXPECT_EQ(platform::entryFacts(folder.file("none")), std::nullopt);
}

TEST(RecordFiles, RemovingAnEntryThatIsGoneIsHarmless) {
    TempFolder folder;
    const std::string path = folder.file("record");
    ASSERT_TRUE(testsupport::writeFile(path, "x"));
    platform::removeEntry(path);
    // The second call meets an entry already gone and must neither fail nor disturb the folder.
    platform::removeEntry(path);
    EXPECT_TRUE(platform::folderEntryNames(folder.path()).empty());
}

} // namespace
