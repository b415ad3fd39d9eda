/*
 * Table tests for judgeShareLink and shareLinkMessage: each case pairs a link with the verdict it
 * must get. Links are GBK bytes by default and UTF-8 when NameEncoding::utf8 is passed. Trailing
 * blanks are trimmed before the check: ASCII spaces and the wide blank A1 A1 in GBK, and E3 80 80
 * in the UTF-8 cases. Leading blanks, a tab, a query or fragment, and an upper-case scheme or
 * extension all fail. The message test fixes the text, caption and icon for each verdict.
 */
#include "links/share_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShareLink, AcceptsHttpAndHttpsLinksEndingInSwfAfterTrailingBlanks) {
    struct Case {
        std::string link;
        // The verdict is empty only for the empty string. A lone space gets wrongAddress, so
        // emptiness is judged on the untrimmed text and not after trimming.
        ShareLinkVerdict verdict;
    };
    const Case cases[] = {
        {"http://player.example/v/abc.swf", ShareLinkVerdict::accepted    },
        {"http://.swf",                     ShareLinkVerdict::accepted    }, // the shortest that passes
        {"http://a/b.swf   ",               ShareLinkVerdict::accepted    },
        {"http://a/b.swf\xA1\xA1 \xA1\xA1", ShareLinkVerdict::accepted    },
        {"http://a/b.swf \xB0",
         ShareLinkVerdict::wrongAddress                                   }, // loses the lead byte, keeps the blank
        {"",                                ShareLinkVerdict::empty       },
        {" ",                               ShareLinkVerdict::wrongAddress},
        {"   \xA1\xA1",                     ShareLinkVerdict::wrongAddress},
        {" http://a/b.swf",                 ShareLinkVerdict::wrongAddress},
        {"https://a/b.swf",                 ShareLinkVerdict::accepted    },
        {"https://.swf",                    ShareLinkVerdict::accepted    }, // the shortest secure one
        {"https://a/b.swf  \xA1\xA1",       ShareLinkVerdict::accepted    },
        {"https://a/b.swf\xB0",             ShareLinkVerdict::accepted    },
        {"https://a/b.swf \xB0",            ShareLinkVerdict::wrongAddress},
        {" https://a/b.swf",                ShareLinkVerdict::wrongAddress},
        {"HTTPS://a/b.swf",                 ShareLinkVerdict::wrongAddress},
        {"https://a/b.SWF",                 ShareLinkVerdict::wrongAddress},
        {"https://a/b.swf?x=1",             ShareLinkVerdict::wrongAddress},
        {"https:/a/b.swf",                  ShareLinkVerdict::wrongAddress},
        {"https//a/b.swf",                  ShareLinkVerdict::wrongAddress},
        {"httpss://a/b.swf",                ShareLinkVerdict::wrongAddress},
        {"https://",                        ShareLinkVerdict::wrongAddress},
        {"https://swf",                     ShareLinkVerdict::wrongAddress},
        {"HTTP://a/b.swf",                  ShareLinkVerdict::wrongAddress},
        {"http://a/b.SWF",                  ShareLinkVerdict::wrongAddress},
        {"http://a/b.swf?x=1",              ShareLinkVerdict::wrongAddress},
        {"http://a/b.swf#top",              ShareLinkVerdict::wrongAddress},
        {"http://a/b.swf\t",                ShareLinkVerdict::wrongAddress}, // a tab is no blank
        {"http://a/b.swf\xB0",              ShareLinkVerdict::accepted    }, // lone lead byte dropped
        {"http://a/b.sw\xA1\xA1",           ShareLinkVerdict::wrongAddress},
        {"http:/",                          ShareLinkVerdict::wrongAddress},
        {"http://",                         ShareLinkVerdict::wrongAddress},
        {"http://swf",                      ShareLinkVerdict::wrongAddress},
        {"ftp://a/b.swf",                   ShareLinkVerdict::wrongAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(judgeShareLink(c.link), c.verdict);
    }
}

// The empty verdict uses one string as both text and caption and shows the information icon. Wrong
// address has a shorter caption and no information icon. An accepted link carries an empty text.
TEST(ShareLink, MessagesFollowTheUntrimmedBox) {
    const ShareLinkMessage empty = shareLinkMessage(ShareLinkVerdict::empty);
    EXPECT_EQ(empty.text, "请先输入网址");
    EXPECT_EQ(empty.caption, "请先输入网址");
    EXPECT_TRUE(empty.informationIcon);

    const ShareLinkMessage wrong = shareLinkMessage(ShareLinkVerdict::wrongAddress);
    EXPECT_EQ(wrong.text, "网址错误，请输入swf分享链接");
    EXPECT_EQ(wrong.caption, "网址错误");
    EXPECT_FALSE(wrong.informationIcon);

    EXPECT_TRUE(shareLinkMessage(ShareLinkVerdict::accepted).text.empty());
}

// With NameEncoding::utf8 the same rule holds over UTF-8 characters. E3 80 80 after .swf is
// trimmed like a blank, while a multibyte character after .swf, or any blank before the scheme,
// still fails.
TEST(ShareLink, Utf8LinksFollowTheSameRule) {
    using platform::NameEncoding;
    struct Case {
        std::string text;
        ShareLinkVerdict verdict;
    } cases[] = {
        {"http://h/v/\xE4\xB8\xAD.swf",               ShareLinkVerdict::accepted    },
        {"http://h/v/\xE4\xB8\xAD.swf \xE3\x80\x80 ", ShareLinkVerdict::accepted    },
        {"http://\xE4\xB8\xAD/a.swf",                 ShareLinkVerdict::accepted    },
        {"https://h/v/\xE4\xB8\xAD.swf",              ShareLinkVerdict::accepted    },
        {"https://h/v/\xE4\xB8\xAD.swf\xE3\x80\x80",  ShareLinkVerdict::accepted    },
        {"https://h/v/\xE4\xB8\xAD.swf\xE4\xB8\xAD",  ShareLinkVerdict::wrongAddress},
        {"\xE3\x80\x80https://h/a.swf",               ShareLinkVerdict::wrongAddress},
        {"http://h/v/\xE4\xB8\xAD.swf\xE4\xB8\xAD",   ShareLinkVerdict::wrongAddress},
        {"\xE3\x80\x80",                              ShareLinkVerdict::wrongAddress},
        {"",                                          ShareLinkVerdict::empty       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The encoding is passed explicitly here, while the GBK table above relies on the
        // one-argument form.
        EXPECT_EQ(judgeShareLink(c.text, NameEncoding::utf8), c.verdict);
    }
}

} // namespace
