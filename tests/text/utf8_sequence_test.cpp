#include "text/utf8_sequence.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(Utf8Sequence, WholeCharactersAndTheBytesThatAreNone) {
    struct Case {
        std::string_view text;
        std::size_t length;
    } cases[] = {
        {""sv,                 0}, // nothing to start with
        {"a"sv,                1},
        {"\0"sv,               1}, // a control byte is still a character
        {"\x7F"sv,             1},
        {"\xC2\xA9 rest"sv,    2}, // only the first character counts
        {"\xDF\xBF"sv,         2},
        {"\xC0\x80"sv,         0}, // overlong forms
        {"\xC1\xBF"sv,         0},
        {"\xE0\x9F\xBF"sv,     0},
        {"\xF0\x8F\xBF\xBF"sv, 0},
        {"\xE0\xA0\x80"sv,     3}, // the shortest three-byte one
        {"\xE4\xB8\xAD"sv,     3}, // 中
        {"\xED\x9F\xBF"sv,     3}, // below the surrogates
        {"\xED\xA0\x80"sv,     0}, // a surrogate
        {"\xED\xBF\xBF"sv,     0},
        {"\xEF\xBF\xBD"sv,     3},
        {"\xF0\x90\x80\x80"sv, 4},
        {"\xF4\x8F\xBF\xBF"sv, 4}, // U+10FFFF
        {"\xF4\x90\x80\x80"sv, 0}, // beyond it
        {"\xF5\x80\x80\x80"sv, 0},
        {"\xFF"sv,             0},
        {"\x80"sv,             0}, // a continuation byte alone
        {"\xBF"sv,             0},
        {"\xE4\xB8"sv,         0}, // cut short
        {"\xF0\x90\x80"sv,     0},
        {"\xE4\x41\xAD"sv,     0}, // a continuation that is none
        {"\xF0\x90\x41\x80"sv, 0},
        {"\xF0\x90\x80\xC0"sv, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(utf8SequenceLength(c.text), c.length);
    }
}

} // namespace
