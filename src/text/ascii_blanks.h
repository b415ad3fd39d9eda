#pragma once
// Blanks around protocol values: the space and the horizontal tab that header fields,
// cookie attributes and proxy lists allow between their parts. Other bytes stay.

#include <string_view>

[[nodiscard]] constexpr bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t';
}

[[nodiscard]] constexpr std::string_view withoutLeadingBlanks(std::string_view text) {
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

[[nodiscard]] constexpr std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

[[nodiscard]] constexpr std::string_view withoutBlanksAround(std::string_view text) {
    return withoutTrailingBlanks(withoutLeadingBlanks(text));
}
