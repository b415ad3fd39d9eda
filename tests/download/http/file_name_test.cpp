#include "download/http/file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeFileName, HostileNamesStayInsideTheFolder) {
    struct Case {
        std::string raw;
        std::string safe;
    } cases[] = {
        {"clip.mp4",                        "clip.mp4"    },
        {"../../etc/passwd",                "passwd"      },
        {"..\\..\\Windows\\system.ini",     "system.ini"  },
        {"/abs/path/x.mp4",                 "x.mp4"       },
        {"C:\\boot.ini",                    "boot.ini"    },
        {"C:evil.exe",                      "evil.exe"    },
        {"D:",                              "download"    },
        {"..",                              "download"    },
        {".",                               "download"    },
        {"...",                             "download"    },
        {"dir/..",                          "download"    },
        {"",                                "download"    },
        {"   ",                             "download"    },
        {"name. . .",                       "name"        },
        {"a<b>c:d\"e|f?g*h.mp4",            "abcdefgh.mp4"},
        {std::string("a\x01\x1f\x7f"
                     "b\r\n.mp4"),
         "ab.mp4"                                         },
        {std::string("nul\0byte.mp4",       12),            "nulbyte.mp4"},
        {"CON",                                 "_CON"                                          },
        {"con.mp4",                                 "_con.mp4"},
        {"Lpt1.txt",                                 "_Lpt1.txt"                                         },
        {"COM9",                                 "_COM9"},
        {"COM0",                                 "COM0"                                         },
        {"console.mp4",                                 "console.mp4"},
        {"\xD6\xD0\xCE\xC4.mp4",                                 "\xD6\xD0\xCE\xC4.mp4"                                },
        {"\xE4\xB8\xAD.mp4",                                 "\xE4\xB8\xAD.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(http::safeFileName(c.raw), c.safe);
    }
}

TEST(SafeFileName, NeverYieldsSeparatorsOrDotNames) {
    std::string nasty = "x";
    for (int c = 0; c < 256; ++c)
        nasty += static_cast<char>(c);
    std::string safe = http::safeFileName(nasty + "/..\\." + nasty);
    EXPECT_EQ(safe.find('/'), std::string::npos);
    EXPECT_EQ(safe.find('\\'), std::string::npos);
    EXPECT_EQ(safe.find(':'), std::string::npos);
    EXPECT_NE(safe, "..");
    EXPECT_NE(safe, ".");
}

TEST(DispositionFileName, QuotedUnquotedAndAbsent) {
    struct Case {
        const char* value;
        std::optional<std::string> name;
    } cases[] = {
        {"attachment; filename=\"video one.mp4\"",  "video one.mp4"   },
        {"attachment; filename=\"unterminated.mp4", "unterminated.mp4"},
        {"attachment; filename=plain.mp4\r",        "plain.mp4"       },
        {"attachment; filename=plain.mp4\n",        "plain.mp4"       },
        {"attachment; filename=a.mp4; size=3",      "a.mp4; size=3"   },
        {"attachment; filename=\"../../x.mp4\"",    "../../x.mp4"     },
        {"inline",                                  std::nullopt      },
        {"attachment; filename*=UTF-8''x.mp4",      std::nullopt      },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(http::dispositionFileName(c.value), c.name);
    }
}

} // namespace

namespace {

using platform::NameEncoding;

TEST(SafeFileName, NamesThatWouldBeHiddenGetAVisiblePrefix) {
    struct Case {
        const char* raw;
        const char* safe;
    } cases[] = {
        {".bash_profile",  "_.bash_profile"},
        {"/x/.hidden.mp4", "_.hidden.mp4"  },
        {"..mp4",          "_..mp4"        },
        {"\x01.profile",   "_.profile"     },
        {"C:.evil",        "_.evil"        },
        {".",              "download"      },
        {"..",             "download"      },
        {"a.mp4",          "a.mp4"         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(http::safeFileName(c.raw), c.safe);
    }
}

// GBK characters whose second byte is '\\' or '|' are whole characters, never a separator
// or a forbidden byte; in UTF-8 the same bytes are what they look like.
TEST(SafeFileName, DoubleByteCharactersStayWholeInGbk) {
    struct Case {
        std::string raw;
        NameEncoding encoding;
        std::string safe;
    } cases[] = {
        {"\xB0\xA1\x81\x5C.mp4",  NameEncoding::gbk,  "\xB0\xA1\x81\x5C.mp4"},
        {"\x95\x7C\xB0\xA1.mp4",  NameEncoding::gbk,  "\x95\x7C\xB0\xA1.mp4"},
        {"dir\\\xB1\x5C\xC3\x7C", NameEncoding::gbk,  "\xB1\x5C\xC3\x7C"    },
        {"\x81\x5C\\x.mp4",       NameEncoding::gbk,  "x.mp4"               },
        {"a|\x81\x7C",            NameEncoding::gbk,  "a\x81\x7C"           },
        {"\x81\x5C.mp4",          NameEncoding::utf8, "_.mp4"               },
        {"\x81|b.mp4",            NameEncoding::utf8,
         "\x81"
         "b.mp4"                                                            },
        {"\xE4\xB8\xAD\\x.mp4",   NameEncoding::utf8, "x.mp4"               },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(http::safeFileName(c.raw, c.encoding), c.safe);
    }
}

TEST(SafeFileName, LongNamesAreShortenedKeepingExtensionAndWholeCharacters) {
    const std::string utf8Character = "\xE4\xB8\xAD"; // three bytes
    const std::string gbkCharacter = "\xB0\xA1";      // two bytes
    std::string longUtf8;
    for (int i = 0; i < 100; ++i)
        longUtf8 += utf8Character;
    std::string longGbk;
    for (int i = 0; i < 200; ++i)
        longGbk += gbkCharacter;
    longGbk = "x" + longGbk; // every character boundary falls on an odd offset

    struct Case {
        std::string raw;
        NameEncoding encoding;
        std::string extension;
        std::size_t unit; // bytes per character of the stem
    } cases[] = {
        {"clip.mp4&sig=" + std::string(400, 'a'),               NameEncoding::utf8, "",     1},
        {std::string(300,                   'v') + ".mp4",      NameEncoding::utf8, ".mp4", 1},
        {longUtf8 + ".mp4",                 NameEncoding::utf8, ".mp4",             3     },
        {longGbk + ".flv",                NameEncoding::gbk,             ".flv",                  2      },
        {std::string(300,                'v') + ".extension-too-long-to-keep",                                NameEncoding::gbk,                  "",       1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.size());
        std::string safe = http::shortenedFileName(http::safeFileName(c.raw, c.encoding),
                                                   platform::nameLengthLimit, c.encoding);
        EXPECT_LE(safe.size(), platform::nameLengthLimit);
        EXPECT_GT(safe.size(), platform::nameLengthLimit - c.unit - 1);
        EXPECT_TRUE(safe.ends_with(c.extension));
        EXPECT_EQ(safe.substr(0, safe.size() - c.extension.size()),
                  c.raw.substr(0, safe.size() - c.extension.size())); // a whole prefix
        std::string stem = safe.substr(0, safe.size() - c.extension.size());
        if (c.unit > 1) { // no character cut in two
            EXPECT_EQ(http::safeFileName(stem, c.encoding), stem);
        }
    }
    EXPECT_EQ(http::shortenedFileName("abcdef.mp4", 8, NameEncoding::utf8), "abcd.mp4");
    EXPECT_EQ(http::shortenedFileName("ab\xE4\xB8\xAD"
                                      "d.mp4",
                                      8, NameEncoding::utf8),
              "ab.mp4");
    EXPECT_EQ(http::shortenedFileName("short.mp4", 255, NameEncoding::utf8), "short.mp4");
    EXPECT_EQ(http::shortenedFileName("abc. ." + std::string(20, 'x'), 6, NameEncoding::gbk),
              "abc");
}

TEST(OutputFileName, AnEmptyDispositionNameLeavesTheAddressName) {
    struct Case {
        std::optional<std::string> disposition;
        const char* path;
        const char* name;
    } cases[] = {
        {std::nullopt,             "/v/clip.mp4", "clip.mp4" },
        {std::string(""),          "/v/clip.mp4", "clip.mp4" },
        {std::string("..."),       "/v/clip.mp4", "clip.mp4" },
        {std::string("/\\"),       "/v/clip.mp4", "clip.mp4" },
        {std::string("\r"),        "/v/clip.mp4", "clip.mp4" },
        {std::string("given.mp4"), "/v/clip.mp4", "given.mp4"},
        {std::string(""),          "/v/",         "download" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition.value_or("(none)"));
        EXPECT_EQ(http::outputFileName(c.disposition, c.path, 255), c.name);
    }
    EXPECT_EQ(http::outputFileName(std::nullopt, "/v/abcdefghijklmnop.mp4", 12), "abcdefgh.mp4");
    EXPECT_EQ(http::outputFileName(std::string(300, 'n') + ".mp4", "/v/clip.mp4", 255),
              std::string(251, 'n') + ".mp4");
}

} // namespace

// The tool's rule: the last path segment without query or fragment, decoded afterwards (an
// escaped '?' in the path is part of the name). The window's rule keeps the query.
TEST(OutputFileName, ASignedAddressGivesItsPathsName) {
    struct Case {
        const char* requestPath;
        const char* toolName;
        const char* windowName;
    } cases[] = {
        {"/v/clip.mp4?token=x&expires=1", "clip.mp4", "clip.mp4token=x&expires=1"},
        {"/v/clip.mp4#t=10",              "clip.mp4", "clip.mp4#t=10"            },
        {"/v/a%3Fb.mp4?sig=1",            "ab.mp4",   "ab.mp4sig=1"              },
        {"/v/clip.mp4",                   "clip.mp4", "clip.mp4"                 },
        {"/v/?id=7",                      "download", "id=7"                     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestPath);
        EXPECT_EQ(http::outputFileName(std::nullopt, http::withoutQuery(c.requestPath), 200),
                  c.toolName);
        EXPECT_EQ(http::outputFileName(std::nullopt, c.requestPath, 200), c.windowName);
    }
}
