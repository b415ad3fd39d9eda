#pragma once
// ASCII case for protocol text (scheme, host and field names, cookie attributes): bytes
// outside A-Z, GBK and UTF-8 bytes included, stay as they are.

#include <string>
#include <string_view>

[[nodiscard]] constexpr char asciiLowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] inline std::string asciiLowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = asciiLowered(c);
    return result;
}
