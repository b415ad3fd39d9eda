/*
 * Checks the ASCII-only text helpers: case folding and comparison, blank trimming, character
 * classes, line-break and control detection, and 64-to-32-bit clamping. Bytes 0x80 and above must
 * pass through unchanged and belong to no class.
 */
#include "text/ascii_blanks.h"
#include "text/ascii_case.h"
#include "text/ascii_classes.h"
#include "text/clamped_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

using namespace std::string_view_literals;

TEST(AsciiCase, FoldsOnlyAsciiLettersAndLeavesGbkBytes) {
    EXPECT_EQ(asciiLowerCase("Content-LENGTH"), "content-length");
    // 0xC4 0xE3 is a GBK character; 0xC4 - 0x20 would be another byte if it were folded.
    EXPECT_EQ(asciiLowerCase("\xC4\xE3"
                             "Ab"),
              "\xC4\xE3"
              "ab");
    EXPECT_EQ(asciiUppered('z'), 'Z');
    // '@' sits just below 'A', and 0xE3 is a high byte, so both must come back unchanged.
    EXPECT_EQ(asciiUppered('@'), '@');
    EXPECT_EQ(asciiUppered('\xE3'), '\xE3');
}

TEST(AsciiCase, ComparesIgnoringCaseButNotLength) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    for (const Case& c : {
             // '@' and '`', like '[' and '{', differ by 0x20 just as case pairs do, yet they are
             // not letters, so folding must not equate them.
             Case{"Identity", "identity", true },
             Case{"identity", "identit",  false},
             Case{"",         "",         true },
             Case{"a@",       "A`",       false},
             Case{"A[",       "a{",       false}
    }) {
        EXPECT_EQ(asciiEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_TRUE(asciiStartsWithIgnoringCase("HTTPS://host", "https://"));
    EXPECT_FALSE(asciiStartsWithIgnoringCase("http:", "https://"));
}

TEST(AsciiBlanks, TrimsSpaceAndTabOnlyOnTheAskedSide) {
    // A leading trim keeps trailing blanks and a trailing trim keeps leading ones; only space and
    // tab are removed.
    EXPECT_EQ(withoutLeadingBlanks(" \t a b \t"), "a b \t");
    EXPECT_EQ(withoutTrailingBlanks(" \t a b \t"), " \t a b");
    EXPECT_EQ(withoutBlanksAround(" \t a b \t"), "a b");
    EXPECT_EQ(withoutBlanksAround(" \t "), "");
    // A line end or a form feed is not a blank: it is the caller's to refuse.
    EXPECT_EQ(withoutBlanksAround("\r\na\f"), "\r\na\f");
}

TEST(AsciiClasses, HighBytesBelongToNoClass) {
    // The sv literal holds exactly three bytes; a plain literal would also yield its terminating
    // NUL, which is a control.
    for (char c : "\x80\xC4\xFF"sv) {
        EXPECT_FALSE(isAsciiLetter(c));
        EXPECT_FALSE(isAsciiDigit(c));
        EXPECT_FALSE(isAsciiControl(c));
    }
    EXPECT_TRUE(isAsciiLetterOrDigit('7'));
    EXPECT_FALSE(isAsciiLetterOrDigit('-'));
    EXPECT_TRUE(isAsciiControl('\x7F'));
    // Both ends count: NUL and DEL are controls, while space is not.
    EXPECT_TRUE(isAsciiControl('\0'));
    EXPECT_FALSE(isAsciiControl(' '));
}

TEST(AsciiClasses, LineBreakersAndControlsBesidesTab) {
    EXPECT_TRUE(breaksLine("a\rb"));
    EXPECT_TRUE(breaksLine("a\nb"));
    // The sv literal keeps the embedded NUL; without it the text would stop at "a".
    EXPECT_TRUE(breaksLine("a\0b"sv));
    EXPECT_FALSE(breaksLine("a\tb"));
    EXPECT_FALSE(holdsControlBesidesTab("a\tb"));
    EXPECT_TRUE(holdsControlBesidesTab("a\x1F"));
    EXPECT_TRUE(holdsControlBesidesTab("\x7F"));
}

TEST(ClampedNumber, SaturatesAtBothEnds) {
    // 2^40 lies far outside int32 in either sign, so both directions saturate, while -5 passes
    // unchanged.
    constexpr std::int64_t above = std::int64_t{1} << 40;
    EXPECT_EQ(clampedToInt32(above), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(clampedToInt32(-above), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(clampedToInt32(-5), -5);
}
