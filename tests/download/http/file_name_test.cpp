#include "download/http/file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeFileName, HostileNamesStayInsideTheFolder) {
    struct Case {
        std::string raw;
        std::string safe;
    } cases[] = {
        {"clip.mp4", "clip.mp4"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\Windows\\system.ini", "system.ini"},
        {"/abs/path/x.mp4", "x.mp4"},
        {"C:\\boot.ini", "boot.ini"},
        {"C:evil.exe", "evil.exe"},
        {"D:", "download"},
        {"..", "download"},
        {".", "download"},
        {"...", "download"},
        {"dir/..", "download"},
        {"", "download"},
        {"   ", "download"},
        {"name. . .", "name"},
        {"a<b>c:d\"e|f?g*h.mp4", "abcdefgh.mp4"},
        {std::string("a\x01\x1f\x7f"
                     "b\r\n.mp4"),
         "ab.mp4"},
        {std::string("nul\0byte.mp4", 12), "nulbyte.mp4"},
        {"CON", "_CON"},
        {"con.mp4", "_con.mp4"},
        {"Lpt1.txt", "_Lpt1.txt"},
        {"COM9", "_COM9"},
        {"COM0", "COM0"},
        {"console.mp4", "console.mp4"},
        {"\xD6\xD0\xCE\xC4.mp4", "\xD6\xD0\xCE\xC4.mp4"},
        {"\xE4\xB8\xAD.mp4", "\xE4\xB8\xAD.mp4"},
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
        {"attachment; filename=\"video one.mp4\"", "video one.mp4"},
        {"attachment; filename=\"unterminated.mp4", "unterminated.mp4"},
        {"attachment; filename=plain.mp4\r", "plain.mp4"},
        {"attachment; filename=plain.mp4\n", "plain.mp4"},
        {"attachment; filename=a.mp4; size=3", "a.mp4; size=3"},
        {"attachment; filename=\"../../x.mp4\"", "../../x.mp4"},
        {"inline", std::nullopt},
        {"attachment; filename*=UTF-8''x.mp4", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(http::dispositionFileName(c.value), c.name);
    }
}

} // namespace
