/*
 * Checks splitCommandLine against a table of raw command lines and the arguments expected after
 * the program path. The table sets out the byte rules. A quoted program path ends at its closing
 * quote, even when an argument is glued to it. An unquoted path ends only at a blank. Blanks, tabs
 * and control bytes separate arguments. Quotes group text and also close the word they touch. A
 * two-byte GBK character stays whole even when its trail byte equals a quote or a blank. A lead
 * byte with no trail byte at the very end is dropped.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

// name labels the case in failure output; arguments excludes the program path itself.
struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> arguments;
};

// An unclosed quote on the program path swallows the rest of the line, so no arguments remain,
// while an unclosed quote on an argument runs to the end of the line.
const SplitCase splitCases[] = {
    {"no arguments",                          "swfdl.exe",                            {}                                       },
    {"path then blank only",                  "swfdl.exe ",                           {}                                       },
    {"only separators",                       "swfdl.exe  \t \t",                     {}                                       },
    {"two plain words",                       "swfdl.exe one two",                    {"one", "two"}                           },
    {"quoted argument with a blank",          "swfdl.exe \"a b\" c",                  {"a b", "c"}                             },
    {"empty quotes then a word",              "swfdl.exe \"\" word",                  {"", "word"}                             },
    {"quote glued to a word",                 "swfdl.exe word\"tail\" x",             {"word", "tail", "x"}                    },
    {"tabs separate",                         "swfdl.exe a\tb\t\tc",                  {"a", "b", "c"}                          },
    {"control bytes separate",
     "swfdl.exe a\x01"
     "b\x1F"
     "c",                                                                             {"a", "b", "c"}                          },
    {"quoted path with blanks",               "\"C:\\Program Files\\swfdl.exe\" arg", {"arg"}                                  },
    {"quoted path, two blanks",               "\"C:\\a b\\x.exe\"  arg",              {"arg"}                                  },
    {"quoted path glued to argument",         "\"C:\\x.exe\"arg",                     {"arg"}                                  },
    {"quoted path without closing quote",     "\"C:\\a b\\x.exe arg",                 {}                                       },
    {"unquoted path ends at blank, not tab",  "swfdl.exe\targ more",                  {"more"}                                 },
    {"quoted argument without closing quote", "x \"a b c",                            {"a b c"}                                },
    {"two quotes in a row inside",            "x \"a\"\"b\"",                         {"a", "b"}                               },
    {"GBK characters kept whole",
     "x \xB2\xE2\xCA\xD4 \"\xC4\xE3 \xBA\xC3\"",                                      {"\xB2\xE2\xCA\xD4", "\xC4\xE3 \xBA\xC3"}},
 // A trail byte equal to '"' or a separator belongs to the character before it.
    {"trail byte that looks like a quote",    "x \x81\"z",                            {"\x81\"z"}                              },
    {"trail byte that looks like a blank",    "x \x81 z",                             {"\x81 z"}                               },
    {"lone lead byte at the end is dropped",  "x ab\x81",                             {"ab"}                                   },
    {"lone lead byte in quotes at the end",   "x \"ab\x81",                           {"ab"}                                   },
    {"empty line",                            "",                                     {}                                       },
};

} // namespace

TEST(SplitCommandLine, FollowsTheByteRules) {
    for (const SplitCase& c : splitCases) {
        // Every case runs inside one test, so the trace tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitCommandLine(c.line), c.arguments);
    }
}
