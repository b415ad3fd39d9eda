#pragma once
// ASCII character classes for protocol and file text. Bytes of 0x80 and above (GBK and
// UTF-8) belong to none of them.

#include <string_view>

[[nodiscard]] constexpr bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

[[nodiscard]] constexpr bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[nodiscard]] constexpr bool isAsciiLetterOrDigit(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}

// C0 controls and DEL: the bytes a terminal, a list line or a header must not carry as
// they are.
[[nodiscard]] constexpr bool isAsciiControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Whether text would end a line or a C string early where it is written as one line:
// CR, LF or NUL.
[[nodiscard]] constexpr bool breaksLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Whether text holds a control other than the tab, which lines of settings and cookie
// values may hold between their parts.
[[nodiscard]] constexpr bool holdsControlBesidesTab(std::string_view text) {
    for (char c : text)
        if (c != '\t' && isAsciiControl(c))
            return true;
    return false;
}
