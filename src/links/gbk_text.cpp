/*
 * Byte-level search, cut, splice and trim helpers for share-link text, where matches count only
 * where a character begins. characterLengthIn is the shared stepper: it defers to
 * platform::characterLength for UTF-8 and applies the lead-byte rule for GBK. findText,
 * findLastText and trimTrailingBlanks all advance by it. middlePart and replaceAt work on plain
 * byte positions counted from 1 and do no character checks.
 */
#include "links/gbk_text.h"

#include <cstddef>

namespace {

using platform::NameEncoding;

bool startsTwoByteCharacter(char byte) {
    return static_cast<unsigned char>(byte) >= 0x80;
}

// Byte length of the character that starts at offset. In GBK 2 for a lead byte, else 1; a
// lead byte at the very end counts as 1 so that scans stop at the text's end.
std::size_t characterLengthIn(std::string_view text, std::size_t offset, NameEncoding encoding) {
    if (encoding == NameEncoding::utf8)
        return platform::characterLength(text, offset, encoding);
    // Example: bytes B0 A1 41 at offset 0 give 2, so the next step lands on the 41; a lone B0 as
    // the last byte gives 1.
    return startsTwoByteCharacter(text[offset]) && offset + 1 < text.size() ? 2 : 1;
}

bool isBlank(std::string_view character) {
    return character == " " || character == "\xA1\xA1" || character == "\xE3\x80\x80";
}

} // namespace

int findText(std::string_view text, std::string_view needle, NameEncoding encoding) {
    // Byte offsets become positions from 1, so a needle at offset 0 gives 1.
    for (std::size_t offset = 0; offset < text.size();
         offset += characterLengthIn(text, offset, encoding))
        if (text.substr(offset, needle.size()) == needle)
            return static_cast<int>(offset) + 1;
    return -1;
}

int findLastText(std::string_view text, std::string_view needle, NameEncoding encoding) {
    int last = -1;
    // The walk runs forward over the whole text, since only a forward walk knows where characters
    // begin; each later match overwrites last.
    for (std::size_t offset = 0; offset < text.size();
         offset += characterLengthIn(text, offset, encoding))
        if (text.substr(offset, needle.size()) == needle)
            last = static_cast<int>(offset) + 1;
    return last;
}

std::string middlePart(std::string_view text, int position, int count) {
    if (count <= 0 || position < 1 || position > static_cast<int>(text.size()))
        return {};
    // substr cuts count short at the end: "abc" with position 2 and count 5 gives "bc".
    return std::string(
        text.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count)));
}

std::string replaceAt(std::string_view text, int position, int count, std::string_view insert) {
    if (position < 1 || position > static_cast<int>(text.size()) + 1)
        return std::string(text);
    const auto offset = static_cast<std::size_t>(position - 1);
    // A count of 0 or less removes nothing, so insert lands before the byte at position.
    const std::size_t removed = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::string result(text.substr(0, offset));
    result += insert;
    // Skipped when the removed run reaches past the end, where substr would throw.
    if (offset + removed < text.size())
        result += text.substr(offset + removed);
    return result;
}

std::string_view trimTrailingBlanks(std::string_view text, NameEncoding encoding) {
    std::size_t keptEnd = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        // Handled before characterLengthIn, which would count the lone lead byte as one character
        // that isBlank never matches.
        if (encoding == NameEncoding::gbk && startsTwoByteCharacter(text[offset]) &&
            offset + 1 == text.size())
            return text.substr(0, offset); // incomplete character: only its lead byte goes
        const std::size_t length = characterLengthIn(text, offset, encoding);
        // keptEnd marks the end of the last non-blank character: "ab  " gives 2.
        if (!isBlank(text.substr(offset, length)))
            keptEnd = offset + length;
        offset += length;
    }
    return text.substr(0, keptEnd);
}
