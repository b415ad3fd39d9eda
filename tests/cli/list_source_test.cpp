/*
 * Checks that readListText returns a file's whole text, even one longer than a single read, and
 * that a missing file, a folder or an endless device like /dev/zero gives no text and a non-empty
 * error instead.
 */
#include "cli/list_source_posix.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(ListSource, FileIsReadWhole) {
    testsupport::TempFolder folder;
    const std::string text(200000, 'x'); // more than one read
    ASSERT_TRUE(testsupport::writeFile(folder.file("list.txt"), text));
    const ListText list = readListText(folder.file("list.txt"));
    ASSERT_TRUE(list.text);
    EXPECT_EQ(*list.text, text);
}

TEST(ListSource, WhatIsNoListGivesTheReason) {
    testsupport::TempFolder folder;
    for (const std::string& source :
         {folder.file("none.txt"), folder.path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(source);
        const ListText list = readListText(source);
        EXPECT_FALSE(list.text); // /dev/zero would fill the memory
        EXPECT_FALSE(list.error.empty());
    }
}

} // namespace
