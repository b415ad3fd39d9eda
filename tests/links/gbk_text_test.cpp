#include "links/gbk_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "中" in GBK is D6 D0; "国" is B9 FA. "\xB9/" makes a two-byte character whose second
// byte is a slash, so a byte search would find a "/" that no character scan can see.
const std::string zhong = "\xD6\xD0";

struct SearchCase {
    std::string text;
    std::string needle;
    int first;
    int last;
};

TEST(GbkText, SearchesMatchOnlyWhereACharacterBegins) {
    const SearchCase cases[] = {
        {"abcabc",          "bc",    2,  5 },
        {"abc",             "x",     -1, -1},
        {"",                "a",     -1, -1},
        {"/e//e/",          "/e/",   1,  4 },
        {"/e/e/",           "/e/",   1,  3 }, // overlapping matches both count
        {"\xB9/e/x",        "/e/",   -1, -1}, // the slash is a trail byte
        {"\xB9//e/x",       "/e/",   3,  3 }, // the next character is a real slash
        {zhong + "/sid/",   "/sid/", 3,  3 },
        {"a" + zhong + "a",
         "\xD0"
         "a",                        -1, -1}, // trail byte never starts a match
        {"ab\xB9",          "\xB9",  3,  3 }, // a lone lead byte at the end is one character
        {"abc",             "abcd",  -1, -1},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.needle);
        EXPECT_EQ(findText(c.text, c.needle), c.first);
        EXPECT_EQ(findLastText(c.text, c.needle), c.last);
    }
}

TEST(GbkText, MiddlePartCutsShortAndIsEmptyOutsideTheText) {
    struct Case {
        int position;
        int count;
        const char* expected;
    };
    const Case cases[] = {
        {1,  3,  "abc"   },
        {4,  10, "def"   },
        {6,  1,  "f"     },
        {2,  0,  ""      },
        {2,  -1, ""      },
        {0,  2,  ""      },
        {-3, 5,  ""      },
        {7,  1,  ""      },
        {1,  6,  "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + "," + std::to_string(c.count));
        EXPECT_EQ(middlePart("abcdef", c.position, c.count), c.expected);
    }
}

TEST(GbkText, ReplaceAtRemovesOnlyWhatIsLeft) {
    struct Case {
        int position;
        int count;
        const char* insert;
        const char* expected;
    };
    const Case cases[] = {
        {1, 1, "X",    "Xbcdef"  },
        {3, 2, "XYZ",  "abXYZef" },
        {5, 4, "/e/6", "abcd/e/6"},
        {6, 1, "",     "abcde"   },
        {7, 3, "!",    "abcdef!" },
        {8, 1, "!",    "abcdef"  },
        {0, 1, "!",    "abcdef"  },
        {2, 0, "!",    "a!bcdef" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + "," + std::to_string(c.count));
        EXPECT_EQ(replaceAt("abcdef", c.position, c.count, c.insert), c.expected);
    }
}

TEST(GbkText, TrimsOnlyTheTrailingRunOfBothBlanks) {
    const std::string wide = "\xA1\xA1";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"abc",                      "abc"        },
        {"abc   ",                   "abc"        },
        {" a b ",                    " a b"       },
        {"abc" + wide,               "abc"        },
        {"abc " + wide + " " + wide, "abc"        },
        {wide + "abc",               wide + "abc" },
        {"   ",                      ""           },
        {"",                         ""           },
        {"abc \xB0",                 "abc "       }, // incomplete character: only its lead byte goes
        {"abc\xB0\xA1\xA1",          "abc\xB0\xA1"}, // B0 A1 is a character; the last A1 is incomplete
        {"abc\xB0\xA1 ",             "abc\xB0\xA1"},
        {"x\xA1\xA1\xA1",            "x\xA1\xA1"  }, // an odd A1 at the end is an incomplete character
        {zhong + "\xA1\xA1",         zhong        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimTrailingBlanks(c.text), c.expected);
    }
}

} // namespace
