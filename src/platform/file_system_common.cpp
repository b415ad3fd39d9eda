/*
 * Finds the last folder separator and measures one character of a narrow name in GBK or UTF-8,
 * counting any byte that does not start a complete character as one.
 */
#include "platform/file_system.h"

namespace platform {

std::size_t lastPathSeparator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (isPathSeparator(path[i - 1]))
            return i - 1;
    return std::string_view::npos;
}

namespace {

bool inRange(char c, unsigned low, unsigned high) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

std::size_t gbkLength(std::string_view text, std::size_t offset) {
    // A pair needs a lead of 0x81–0xFE and a second byte of 0x40–0xFE other than 0x7F; "0xB0 0xA1"
    // gives 2, and a lead at the very end gives 1.
    bool pair = offset + 1 < text.size() && inRange(text[offset], 0x81, 0xFE) &&
                inRange(text[offset + 1], 0x40, 0xFE) && text[offset + 1] != 0x7F;
    return pair ? 2 : 1;
}

std::size_t utf8Length(std::string_view text, std::size_t offset) {
    char lead = text[offset];
    // The lead alone sets the length; C0, C1, bytes above F4 and continuation bytes count 1, as
    // does a sequence cut short or broken by a non-continuation byte, so "0xC3 A" gives 1.
    std::size_t length = inRange(lead, 0xC2, 0xDF)   ? 2
                         : inRange(lead, 0xE0, 0xEF) ? 3
                         : inRange(lead, 0xF0, 0xF4) ? 4
                                                     : 1;
    if (offset + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if (!inRange(text[offset + i], 0x80, 0xBF))
            return 1;
    return length;
}

} // namespace

std::size_t characterLength(std::string_view text, std::size_t offset, NameEncoding encoding) {
    return encoding == NameEncoding::gbk ? gbkLength(text, offset) : utf8Length(text, offset);
}

} // namespace platform
