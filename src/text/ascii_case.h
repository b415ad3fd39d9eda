#pragma once
// ASCII case for protocol text (scheme, host and field names, cookie attributes): bytes
// outside A-Z, GBK and UTF-8 bytes included, stay as they are.

#include <string>
#include <string_view>

[[nodiscard]] constexpr char asciiLowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr char asciiUppered(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] inline std::string asciiLowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = asciiLowered(c);
    return result;
}

// Whether a and b are the same text when A-Z count as a-z.
[[nodiscard]] constexpr bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLowered(a[i]) != asciiLowered(b[i]))
            return false;
    return true;
}

[[nodiscard]] constexpr bool asciiStartsWithIgnoringCase(std::string_view text,
                                                         std::string_view prefix) {
    return text.size() >= prefix.size() &&
           asciiEqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}
