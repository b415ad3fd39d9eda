/*
 * Tests the choice and comparison of HTTP validators, meaning entity tags and last-modified dates,
 * used when a download is resumed. ifRangeValidator picks what may stand in If-Range: a strong tag
 * if there is one, otherwise the date. isStrongEntityTag decides strength by a leading W/ outside
 * the quotes. sameFileValidators decides whether a later reply still describes the file first
 * seen.
 */
#include "download/http/validators.h"

#include <gtest/gtest.h>

namespace {

TEST(Validators, OnlyAStrongETagOrADateConditionsARange) {
    struct Case {
        const char* tag;
        const char* date;
        const char* ifRange;
    } cases[] = {
        {"\"a\"",   "Mon", "\"a\""},
        {"\"a\"",   "",    "\"a\""},
        {"W/\"a\"", "Mon", "Mon"  }, // a weak ETag may not stand in If-Range
        {"W/\"a\"", "",    ""     },
        {"",        "Mon", "Mon"  },
        {"",        "",    ""     },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " | " + c.date);
        EXPECT_EQ(http::ifRangeValidator(c.tag, c.date), c.ifRange);
    }
    // A tag that starts with a quote is strong even if its content is "W/"; only a W/ prefix
    // before the quote makes it weak.
    EXPECT_TRUE(http::isStrongEntityTag("\"W/\""));
    EXPECT_FALSE(http::isStrongEntityTag("W/\"x\""));
}

TEST(Validators, LaterReplyMustNameTheSameFile) {
    struct Case {
        const char* what;
        const char* firstTag;
        const char* firstDate;
        const char* tag;
        const char* date;
        bool same;
    } cases[] = {
        {"both the same",                        "\"a\"",   "Mon", "\"a\"",   "Mon", true },
        {"another ETag",                         "\"a\"",   "Mon", "\"b\"",   "Mon", false},
        {"another date",                         "\"a\"",   "Mon", "\"a\"",   "Tue", false},
        {"206 without the date, ETag proves",    "\"a\"",   "Mon", "\"a\"",   "",    true },
        {"ETag dropped",                         "\"a\"",   "Mon", "",        "Mon", false},
        {"ETag appeared",                        "",        "Mon", "\"a\"",   "Mon", false},
        {"date proves and is the same",          "",        "Mon", "",        "Mon", true },
        {"date proves and is missing",           "",        "Mon", "",        "",    false},
        {"weak tag, date proves and is missing", "W/\"a\"", "Mon", "W/\"a\"", "",    false},
        {"weak tag changed",                     "W/\"a\"", "",    "W/\"b\"", "",    false},
        {"weak tag the same",                    "W/\"a\"", "",    "W/\"a\"", "",    true },
        {"no validators on either side",         "",        "",    "",        "",    true },
        {"a date appeared",                      "",        "",    "",        "Mon", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are first tag, first date, then the later tag and date.
        EXPECT_EQ(http::sameFileValidators(c.firstTag, c.firstDate, c.tag, c.date), c.same);
    }
}

} // namespace
