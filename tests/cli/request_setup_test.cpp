#include "cli/request_setup.h"

#include <gtest/gtest.h>

namespace {

// --user-agent and --referer stand in for an earlier -H of the same name, as a later -H
// does; lines of other names all go.
TEST(RequestSetup, OneLineForEachOfTheEnginesNamesTheLastGiven) {
    RequestOptions options;
    options.headers = {"user-agent: First", "X-A: 1", "Referer: http://old/", "X-A: 2",
                       "User-Agent: Second"};
    options.userAgent = "Third";
    const RequestSetup setup = setUpRequests(options);
    ASSERT_EQ(setup.refusal, "");
    const std::vector<http::HeaderField> expected = {
        {"X-A",        "1"          },
        {"Referer",    "http://old/"},
        {"X-A",        "2"          },
        {"User-Agent", "Third"      }
    };
    ASSERT_EQ(setup.extras.headers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(setup.extras.headers[i].name, expected[i].name);
        EXPECT_EQ(setup.extras.headers[i].value, expected[i].value);
    }
}

TEST(RequestSetup, NothingGivenAddsNothing) {
    const RequestSetup setup = setUpRequests({});
    EXPECT_TRUE(setup.extras.empty());
    EXPECT_EQ(setup.refusal, "");
}

TEST(RequestSetup, ARefusedLineIsShownWithoutItsControlCharacters) {
    RequestOptions options;
    options.headers = {"X-A: 1\r\n\x1b[2JX-B: 2"};
    const RequestSetup setup = setUpRequests(options);
    EXPECT_EQ(setup.refusal, "无法使用的请求头：X-A: 1???[2JX-B: 2（含有回车、换行或空字符）");
}

} // namespace
