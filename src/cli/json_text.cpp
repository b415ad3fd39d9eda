#include "cli/json_text.h"

#include "text/utf8_sequence.h"

#include <cstdio>

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04X", c);
        out += code;
        return;
    }
    out += static_cast<char>(c);
}

} // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t offset = 0; offset < text.size();) {
        const auto c = static_cast<unsigned char>(text[offset]);
        if (c < 0x80) {
            appendEscaped(out, c);
            ++offset;
        } else if (const std::size_t length = utf8SequenceLength(text.substr(offset)); length > 0) {
            out.append(text.substr(offset, length));
            offset += length;
        } else {
            out += replacementCharacter;
            ++offset;
        }
    }
    out += '"';
    return out;
}
