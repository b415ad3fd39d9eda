#include "cli/printable_line.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableLine, ReplacesWhatCouldSteerTheTerminalAndKeepsTheRest) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"片名 clip.mp4",                                                "片名 clip.mp4"         },
        {"a\x1b[2Jb\x07\r\n\t\x7f",                                        "a?[2Jb?????"             },
 // C1 controls as UTF-8: U+0080, U+0085 (next line), U+009B (CSI), U+009F.
        {"a\xc2\x80"
         "b\xc2\x85"
         "c\xc2\x9b"
         "31md\xc2\x9f",                                          "a?b?c?31md?"             },
 // Their neighbours are ordinary characters.
        {"\xc2\xa0\xc2\xa9\xc3\x80",                                       "\xc2\xa0\xc2\xa9\xc3\x80"},
 // Bidirectional controls: embeddings and overrides, isolates, marks.
        {"x\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xaey", "x?????y"                 },
        {"x\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9y",             "x????y"                  },
        {"x\xe2\x80\x8e\xe2\x80\x8f\xd8\x9cy",                             "x???y"                   },
        {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"                                          },
 // Bytes that are no whole UTF-8 character: a lone 0x9B is a CSI to an 8-bit terminal.
        {"a\x9b"
         "31mb",                                                  "a?31mb"                  },
        {"\xc2",                                                           "?"                       },
        {"\xc0\x9b",                                                       "??"                      }, // an overlong form of U+001B's neighbour
        {"\xe0\x82\x9b",                                                   "???"                     }, // an overlong U+009B
        {"\xed\xa0\x80",                                                   "???"                     }, // a surrogate
        {"\xf4\x90\x80\x80",                                               "????"                    }, // beyond U+10FFFF
        {"\xf0\x9f\x8e\xac",                                               "\xf0\x9f\x8e\xac"        },
        {"\xe4\xb8",                                                       "??"                      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(printableLine(c.text), c.line);
    }
}

TEST(PrintableLine, LinesKeepTheirLineEndsOnly) {
    EXPECT_EQ(printableLines("one\ntwo\r\xc2\x9b\n"), "one\ntwo??\n");
}

} // namespace
