/*
 * Checks finalNameFault for a name inside a folder: a separator anywhere, a name over the per-name
 * byte limit, and a path over the whole-path limit.
 */
#include "cli/final_name_check.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(FinalNameCheck, NamesThatCannotBecomeAFileInTheFolderAreFound) {
    // /tmp allows NAME_MAX bytes per name, so NAME.mp4 leaves NAME_MAX - 4 for the name.
    const std::string longest(NAME_MAX - 4, 'a');
    std::string wideLongest;
    // For example, with NAME_MAX 255, longest is 251 bytes, so 83 three-byte characters (249
    // bytes) fit. One more makes 252 bytes and gives tooLong.
    while (wideLongest.size() + 3 <= longest.size())
        wideLongest += "片"; // three bytes each: the limit counts bytes, not characters
    const struct {
        std::string name;
        FinalNameFault fault;
    } cases[] = {
        {"clip",              FinalNameFault::none     },
        {"视频 clip.2024",  FinalNameFault::none     },
        {"..",                FinalNameFault::none     }, // "...mp4" is an ordinary name
        {longest,             FinalNameFault::none     },
        {wideLongest,         FinalNameFault::none     },
        {"sub/a",             FinalNameFault::separator},
        {"/",                 FinalNameFault::separator},
        {"a/",                FinalNameFault::separator},
        {longest + "a",       FinalNameFault::tooLong  },
        {wideLongest + "片", FinalNameFault::tooLong  },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(finalNameFault("/tmp", c.name), c.fault);
    }
}

TEST(FinalNameCheck, TheWholePathMustFitToo) {
    std::string deepFolder = "/tmp";
    // The folder grows two bytes at a time. With PATH_MAX 4096 it stops at 4076 bytes: "short"
    // still fits, while 20 bytes plus a separator go past the limit.
    while (deepFolder.size() < PATH_MAX - 20)
        deepFolder += "/x";
    EXPECT_EQ(finalNameFault(deepFolder, "short"), FinalNameFault::none);
    EXPECT_EQ(finalNameFault(deepFolder, std::string(20, 'a')), FinalNameFault::tooLong);
}

} // namespace
