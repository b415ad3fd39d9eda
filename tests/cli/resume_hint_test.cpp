#include "cli/resume_hint.h"

#include <gtest/gtest.h>

namespace {

TEST(ResumeHint, AddsContinueAndQuotesWhatTheShellWouldSplit) {
    struct Case {
        std::vector<std::string> words;
        std::string command;
    } cases[] = {
        {{"swfdl", "http://a/b.swf"},                                      "swfdl -c http://a/b.swf"                },
        {{"swfdl", "-c", "http://a/b.swf"},                                "swfdl -c http://a/b.swf"                },
        {{"swfdl", "--url", "--continue", "http://a/b.mp4"},
         "swfdl --url --continue http://a/b.mp4"                                                                    },
        {{"./swfdl", "-d", "my videos", "-o", "视频", "http://a/b.swf"},
         "./swfdl -c -d 'my videos' -o 视频 http://a/b.swf"                                                       },
        {{"swfdl", "--url", "http://a/v.mp4?x=1&y=2"},                     "swfdl -c --url 'http://a/v.mp4?x=1&y=2'"},
        {{"swfdl", "-o", "it's", "x"},                                     "swfdl -c -o 'it'\\''s' x"               },
        {{"swfdl", "-o", "", "x"},                                         "swfdl -c -o '' x"                       },
        {{"swfdl", "-o", "$(rm -rf ~)", "x"},                              "swfdl -c -o '$(rm -rf ~)' x"            },
        {{"swfdl", "http://a/b\n.swf"},                                    ""                                       },
        {{"swfdl", "http://a/\x1b[2Jb.swf"},                               ""                                       },
 // The command would show the password: the hint goes without it.
        {{"swfdl", "http://user:secret@a/b.swf"},                          ""                                       },
        {{"swfdl", "-i", "list", "--url", "https://token@a/b.mp4"},        ""                                       },
        {{},                                                               ""                                       },
        {{"swfdl", "--proxy", "http://u:pw@p:1", "x"},                     "swfdl -c --proxy 'http://u:****@p:1' x" },
        {{"swfdl", "--proxy=u:pw@p:1", "x"},                               "swfdl -c '--proxy=u:****@p:1' x"        },
        {{"swfdl", "--proxy", "socks5h://me:p%40ss@gate:9050", "x"},
         "swfdl -c --proxy 'socks5h://me:****@gate:9050' x"                                                         },
        {{"swfdl", "--url", "http://a/v.mp4#t=1:2@3"},                     "swfdl -c --url 'http://a/v.mp4#t=1:2@3'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(rerunCommand(c.words), c.command);
    }
}

} // namespace
