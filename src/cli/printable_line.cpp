/*
 * Rebuilds outside text one UTF-8 character at a time. Each kept character is copied whole, and
 * each replaced character or stray byte becomes exactly one "?". The two public entry points share
 * printable and differ only in whether '\n' survives.
 */
#include "cli/printable_line.h"

#include "text/utf8_sequence.h"

namespace {

constexpr char replacement = '?';

// The masks keep each byte's payload: 0x1F, 0x0F or 0x07 of a 2-, 3- or 4-byte lead byte, and 0x3F
// of each continuation byte.
char32_t codePoint(std::string_view character) {
    const auto byte = [&character](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(character[i]));
    };
    switch (character.size()) {
    case 1:
        return byte(0);
    case 2:
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
               (byte(3) & 0x3F);
    }
}

bool steersTerminal(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string printable(std::string_view text, bool keepLineEnds) {
    std::string line;
    line.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        // A length of 0 means this byte starts no whole character, so only that one byte is
        // replaced and decoding resumes at the next.
        if (length == 0) {
            line += replacement;
            text.remove_prefix(1);
            continue;
        }
        const std::string_view character = text.substr(0, length);
        const char32_t c = codePoint(character);
        if (steersTerminal(c) && !(keepLineEnds && c == '\n'))
            line += replacement;
        else
            line += character;
        text.remove_prefix(length);
    }
    return line;
}

} // namespace

std::string printableLine(std::string_view text) {
    return printable(text, false);
}

std::string printableLines(std::string_view text) {
    return printable(text, true);
}
