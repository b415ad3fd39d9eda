#include "links/gbk_text.h"

#include <cstddef>

namespace {

bool startsTwoByteCharacter(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// Byte length of the character that starts at offset: 2 for a lead byte, else 1. A lead
// byte at the very end counts as 1 so that scans stop at the text's end.
std::size_t characterLength(std::string_view text, std::size_t offset) {
    return startsTwoByteCharacter(text[offset]) && offset + 1 < text.size() ? 2 : 1;
}

bool isBlank(std::string_view character) {
    return character == " " || character == "\xA1\xA1";
}

} // namespace

int findText(std::string_view text, std::string_view needle) {
    for (std::size_t offset = 0; offset < text.size(); offset += characterLength(text, offset))
        if (text.substr(offset, needle.size()) == needle)
            return static_cast<int>(offset) + 1;
    return -1;
}

int findLastText(std::string_view text, std::string_view needle) {
    int last = -1;
    for (std::size_t offset = 0; offset < text.size(); offset += characterLength(text, offset))
        if (text.substr(offset, needle.size()) == needle)
            last = static_cast<int>(offset) + 1;
    return last;
}

std::string middlePart(std::string_view text, int position, int count) {
    if (count <= 0 || position < 1 || position > static_cast<int>(text.size()))
        return {};
    return std::string(text.substr(static_cast<std::size_t>(position - 1),
                                   static_cast<std::size_t>(count)));
}

std::string replaceAt(std::string_view text, int position, int count, std::string_view insert) {
    if (position < 1 || position > static_cast<int>(text.size()) + 1)
        return std::string(text);
    const auto offset = static_cast<std::size_t>(position - 1);
    const std::size_t removed = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::string result(text.substr(0, offset));
    result += insert;
    if (offset + removed < text.size())
        result += text.substr(offset + removed);
    return result;
}

std::string_view trimTrailingBlanks(std::string_view text) {
    std::size_t keptEnd = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (startsTwoByteCharacter(text[offset]) && offset + 1 == text.size())
            return text.substr(0, offset); // incomplete character: only its lead byte goes
        const std::size_t length = characterLength(text, offset);
        if (!isBlank(text.substr(offset, length)))
            keptEnd = offset + length;
        offset += length;
    }
    return text.substr(0, keptEnd);
}
