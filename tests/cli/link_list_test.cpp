/*
 * Tests parseLinkList, which splits list text into ListedLink entries. Each entry has a link, an
 * optional name, an optional checksum, its line number and a flag for control characters.
 * entriesOf turns entries into Entry values, so a whole list can be compared at once.
 */
#include "cli/link_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// An entry as the table writes it: link, name ("-" for none), line; or a line that
// cannot be used.
struct Entry {
    std::string link;
    std::string name;
    int line = 0;
    bool controlCharacters = false;

    // The defaulted comparison checks all four fields, so a wrong line number or flag fails the
    // case.
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this PrintTo by argument-dependent lookup and uses it to show entries in
// failure messages.
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "{\"" << entry.link << "\", \"" << entry.name << "\", " << entry.line
         << (entry.controlCharacters ? ", control" : "") << "}";
}

// A missing name becomes "-". The checksum is left out; the checksum test checks it separately.
std::vector<Entry> entriesOf(std::string_view text) {
    std::vector<Entry> entries;
    for (const ListedLink& listed : parseLinkList(text))
        entries.push_back(
            {listed.link, listed.name.value_or("-"), listed.line, listed.controlCharacters});
    return entries;
}

TEST(LinkList, LinesGiveLinksAndNames) {
    // The cases set out these rules. Blank and comment lines are skipped but still counted. A '#'
    // starts a comment only as the first non-blank character. The link ends at the first space or
    // tab, and the trimmed rest, with its inner blanks, is the name. A leading byte-order mark is
    // dropped. CRLF ends a line, but a lone CR, ESC, NUL or DEL marks the line as unusable, with
    // an empty link and its line number kept. UTF-8 bytes are no control characters.
    const struct {
        const char* title;
        std::string text;
        std::vector<Entry> entries;
    } cases[] = {
        {"empty",                               "",                             {}                                                                  },
        {"only blanks and comments",            "\n  \n\t\n# a\n   # b\n\r\n",  {}                                                                  },
        {"one link without a line end",         "http://a/b.swf",               {{"http://a/b.swf", "-", 1}}                                        },
        {"one per line",
         "http://a/1.swf\nhttp://a/2.swf\n",                                    {{"http://a/1.swf", "-", 1}, {"http://a/2.swf", "-", 2}}            },
        {"CRLF lines",
         "http://a/1.swf\r\nhttp://a/2.swf clip\r\n",                           {{"http://a/1.swf", "-", 1}, {"http://a/2.swf", "clip", 2}}         },
        {"line numbers count skipped lines",
         "# list\n\nhttp://a/1.swf\n",                                          {{"http://a/1.swf", "-", 3}}                                        },
        {"blanks around the line and the name",
         "  http://a/1.swf \t 片名  \t\n",                                    {{"http://a/1.swf", "片名", 1}}                                   },
        {"a name with blanks inside",
         "http://a/1.swf 我的 视频  第1集\n",                             {{"http://a/1.swf", "我的 视频  第1集", 1}}                   },
        {"a tab ends the link",                 "http://a/1.swf\tclip\n",       {{"http://a/1.swf", "clip", 1}}                                     },
        {"'#' inside a line is no comment",
         "http://a/1.swf#x c#1\n",                                              {{"http://a/1.swf#x", "c#1", 1}}                                    },
        {"byte-order mark",                     "\xEF\xBB\xBFhttp://a/1.swf\n", {{"http://a/1.swf", "-", 1}}                                        },
        {"byte-order mark before a comment",    "\xEF\xBB\xBF# x\n",            {}                                                                  },
        {"trailing blank lines",                "http://a/1.swf\n\n\n  \n",     {{"http://a/1.swf", "-", 1}}                                        },
        {"a lone CR stays in the line",         "http://a/1.swf\rx\n",          {{"", "-", 1, true}}                                                },
        {"control characters",
         "http://a/1.swf\n\x1b[2Jhttp://a/2.swf\nhttp://a/3.swf n\0\n"s,        {{"http://a/1.swf", "-", 1}, {"", "-", 2, true}, {"", "-", 3, true}}},
        {"DEL",                                 "http://a/\x7f.swf\n",          {{"", "-", 1, true}}                                                },
        {"UTF-8 is no control character",
         "http://a/视频.swf 视频\n",                                        {{"http://a/视频.swf", "视频", 1}}                              },
    };
    // The NUL case uses the s suffix, so the NUL stays inside the std::string instead of ending
    // the literal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(entriesOf(c.text), c.entries);
    }
}

// Only a last word that begins with "checksum=" becomes the checksum. Everything after the first
// '=' is kept as it is. For example, "片名 checksum=md5=AB" gives name "片名" and checksum "md5=AB".
// "checksum=" alone gives an empty checksum, not none.
TEST(LinkList, LastWordChecksumIsTakenOffTheName) {
    const struct {
        const char* title;
        std::string text;
        std::string name;     // "-" for none
        std::string checksum; // "-" for none
    } cases[] = {
        {"after a name",                "http://a/1.swf 片名 checksum=md5=AB\n",            "片名",               "md5=AB"    },
        {"after a name with blanks",    "http://a/1.swf 我的 视频\tchecksum=sha-1=00 \n", "我的 视频",
         "sha-1=00"                                                                                                               },
        {"without a name",              "http://a/1.swf checksum=sha-256=ff\n",               "-",                    "sha-256=ff"},
        {"empty value",                 "http://a/1.swf checksum=\n",                         "-",                    ""          },
        {"only as the last word",       "http://a/1.swf checksum=md5=00 clip\n",              "checksum=md5=00 clip",
         "-"                                                                                                                      },
        {"the word must start with it", "http://a/1.swf clip xchecksum=md5=00\n",
         "clip xchecksum=md5=00",                                                                                     "-"         },
        {"none",                        "http://a/1.swf clip\n",                              "clip",                 "-"         },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::vector<ListedLink> entries = parseLinkList(c.text);
        // ASSERT stops the case before entries[0] is read from a list of the wrong size.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].link, "http://a/1.swf");
        EXPECT_EQ(entries[0].name.value_or("-"), c.name);
        EXPECT_EQ(entries[0].checksum.value_or("-"), c.checksum);
    }
}

} // namespace
