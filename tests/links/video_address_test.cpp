#include "links/video_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string base = "http://v.video-host.example/mp4/";

TEST(VideoAddress, BaseAddressComesBackFromTheScrambledBytes) {
    EXPECT_EQ(idFormBaseAddress(), base);
}

TEST(VideoAddress, IdFormTakesTheTextBetweenTheFirstSidAndTheFirstUid) {
    struct Case {
        std::string link;
        std::string id;
    };
    const Case cases[] = {
        {"http://p.example/sid/XMz42/uid/77/v.swf",      "XMz42"   },
        {"http://p.example/sid/XMz42/uid/77/e/3.swf",    "XMz42"   }, // "/e/" plays no part
        {"http://p.example/sid/A/uid/B/sid/C/uid/D.swf", "A"       }, // first of each counts
        {"http://p.example/sid/a/sid/b/uid/c.swf",       "a/sid/b" },
        {"http://p.example/sid/XMz42/uid/77/v.swf   ",   "XMz42"   }, // blanks are not used
        {"http://p.example/sid/XM/uid/",                 "XM"      }, // whatever the link ends in
        {"http://p.example/sid//uid/v.swf",              ""        }, // touching: empty id
        {"http://p.example/sid/uid/v.swf",               ""        }, // overlapping: empty id
        {"http://p.example/uid/1/sid/2/v.swf",           ""        }, // uid before sid: empty id
        {"http://p.example/sid/\xD6\xD0/uid/v.swf",      "\xD6\xD0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(deriveVideoAddress(c.link), base + c.id + ".mp4");
    }
}

// A secure link gives a secure address in both forms; a plain one exactly the address it
// always gave.
TEST(VideoAddress, TheAddressKeepsTheSchemeOfTheLink) {
    const std::string secureBase = "https://v.video-host.example/mp4/";
    struct Case {
        std::string link;
        std::string address;
    };
    const Case cases[] = {
        {"https://p.example/sid/XMz42/uid/77/v.swf",   secureBase + "XMz42.mp4"            },
        {"https://p.example/sid//uid/v.swf",           secureBase + ".mp4"                 },
        {"https://p.example/sid/\xD6\xD0/uid/v.swf  ", secureBase + "\xD6\xD0.mp4"         },
        {"http://p.example/sid/XMz42/uid/77/v.swf",    base + "XMz42.mp4"                  },
        {"https://p.example/v/e/1/a.swf",              "https://p.example/v/e/6/a.mp4"     },
        {"https://p.example/v/a.swf\xA1\xA1",          "https://p.example/v/a.mp4\xA1\xA1" },
        {"https://p.example:8443/e/\xD6\xD0.swf",      "https://p.example:8443/e/6\xD0.mp4"},
        {" https://p.example/sid/1/uid/2.swf",         base + "1.mp4"                      }, // not a secure link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(deriveVideoAddress(c.link), c.address);
    }
}

TEST(VideoAddress, PlayerFormTurnsTheLastSwfAndTheByteAfterTheLastE) {
    struct Case {
        std::string link;
        std::string address;
    };
    const Case cases[] = {
        {"http://p.example/v/e/1/a.swf",           "http://p.example/v/e/6/a.mp4"          },
        {"http://p.example/v/a.swf",               "http://p.example/v/a.mp4"              },
        {"http://p.example/x.swf/a.swf",           "http://p.example/x.swf/a.mp4"          }, // only the last .swf
        {"http://p.example/e/1/e/2/a.swf",         "http://p.example/e/1/e/6/a.mp4"        },
        {"http://p.example/e/123/a.swf",           "http://p.example/e/623/a.mp4"          }, // only one byte
        {"http://p.example/a.swf  ",               "http://p.example/a.mp4  "              }, // blanks survive
        {"http://p.example/a",                     "http://p.example/a"                    }, // no .swf at all
        {"http://p.example/v/e/",                  "http://p.example/v/e/6"                }, // "/e/" at the end
        {"http://p.example/sid/1/a.swf",           "http://p.example/sid/1/a.mp4"          }, // sid without uid
        {"http://p.example/uid/1/a.swf",           "http://p.example/uid/1/a.mp4"          }, // uid without sid
        {"http://p.example/SID/1/UID/2/E/3/a.SWF", "http://p.example/SID/1/UID/2/E/3/a.SWF"},
        {"http://p.example/\xB9/e/1/a.swf",
         "http://p.example/\xB9/e/1/a.mp4"                                                 }, // "/" is a trail byte
        {"http://p.example/e/\xD6\xD0.swf",        "http://p.example/e/6\xD0.mp4"          },
        {"",                                       ""                                      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(deriveVideoAddress(c.link), c.address);
    }
}

// The tool reads UTF-8, where "中" is E4 B8 AD: a GBK scan would pair B8 with AD and then
// AD with the next byte, stepping over what follows. Each case puts such characters where
// a lost step would hide a segment; both forms come out as the window makes them.
TEST(VideoAddress, Utf8LinksAreScannedCharacterByCharacter) {
    const std::string zhong = "\xE4\xB8\xAD";  // 中, three bytes
    const std::string wen = "\xE6\x96\x87";    // 文
    const std::string e4 = "\xF0\x9F\x8E\xAC"; // four bytes
    const std::string base = idFormBaseAddress();
    struct Case {
        std::string link;
        std::string address;
    } cases[] = {
        {"http://h/v/" + zhong + ".swf",                            "http://h/v/" + zhong + ".mp4"       },
        {"http://h/v/" + zhong + wen + ".swf",                      "http://h/v/" + zhong + wen + ".mp4" },
        {"http://h/v/a" + zhong + ".swf",                           "http://h/v/a" + zhong + ".mp4"      },
        {"http://h/v/" + e4 + ".swf",                               "http://h/v/" + e4 + ".mp4"          },
        {"http://" + zhong + ".example/a.swf",                      "http://" + zhong + ".example/a.mp4" },
        {"http://h/" + zhong + "/e/1/a.swf",                        "http://h/" + zhong + "/e/6/a.mp4"   },
        {"http://h/x" + zhong + "/e/1/a.swf",                       "http://h/x" + zhong + "/e/6/a.mp4"  },
        {"http://h/" + zhong + "/sid/AB" + zhong + "/uid/9/a.swf",  base + "AB" + zhong + ".mp4"         },
        {"http://h/a" + zhong + "/sid/X/" + wen + "/uid/9/a.swf",   base + "X/" + wen + ".mp4"           },
        {"https://h/v/" + zhong + "/e/1/a.swf",                     "https://h/v/" + zhong + "/e/6/a.mp4"},
        {"https://h/" + zhong + "/sid/AB" + zhong + "/uid/9/a.swf",
         "https://v.video-host.example/mp4/AB" + zhong + ".mp4"                                          },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(deriveVideoAddress(c.link, platform::NameEncoding::utf8), c.address);
    }
    // the same links in GBK bytes come out the same way in the window
    const std::string gbkZhong = "\xD6\xD0";
    EXPECT_EQ(deriveVideoAddress("http://h/v/" + gbkZhong + ".swf"),
              "http://h/v/" + gbkZhong + ".mp4");
}

} // namespace
