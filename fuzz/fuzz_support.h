#pragma once
// What every harness needs: a property check that stops the run with a readable account
// (libFuzzer then keeps the input as a crash), and a reader that takes the fuzzer's bytes
// apart into choices and texts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace fuzzing {

// Bytes outside printable ASCII as \xNN, so that a report shows exactly what broke.
inline std::string escaped(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

// Whether SWFDL_FUZZ_TOLERATE (property texts separated by '|') names the property: a
// fault that is known and awaits its mend is then reported once and the run goes on, so
// that it does not hide the faults behind it.
inline bool tolerated(std::string_view property) {
    const char* list = std::getenv("SWFDL_FUZZ_TOLERATE");
    for (std::string_view rest = list ? list : ""; !rest.empty();) {
        std::string_view item = rest.substr(0, rest.find('|'));
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        if (!item.empty() && property.find(item) != std::string_view::npos)
            return true;
    }
    return false;
}

inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
    if (holds)
        return;
    bool goOn = tolerated(property);
    static std::set<std::string, std::less<>> reported;
    if (goOn && !reported.insert(std::string(property)).second)
        return;
    // A long account keeps its ends; the input that broke the property is saved whole.
    std::string account = detail.size() <= 400
                              ? escaped(detail)
                              : escaped(detail.substr(0, 200)) + "[... " +
                                    std::to_string(detail.size()) + " bytes in all ...]" +
                                    escaped(detail.substr(detail.size() - 150));
    std::fprintf(stderr, "\n%s: %.*s\n  %s\n", goOn ? "KNOWN PROPERTY BROKEN" : "PROPERTY BROKEN",
                 static_cast<int>(property.size()), property.data(), account.c_str());
    if (!goOn)
        std::abort();
}

// Consumes the fuzzer's input from the front: single bytes for choices, the rest as text.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }
    std::size_t size() const { return rest_.size(); }

    // The next byte, or 0 when none is left.
    std::uint8_t byte() {
        if (rest_.empty())
            return 0;
        auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    // Up to count bytes.
    std::string_view take(std::size_t count) {
        std::string_view part = rest_.substr(0, count);
        rest_.remove_prefix(part.size());
        return part;
    }

    // Everything up to the next zero byte (which is dropped), or the rest.
    std::string_view field() {
        std::size_t end = rest_.find('\0');
        std::string_view part = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return part;
    }

    std::string_view rest() { return take(rest_.size()); }

private:
    std::string_view rest_;
};

// text without any CR or LF, so that it stays within one header line.
inline std::string withoutLineEnds(std::string_view text) {
    std::string result;
    for (char c : text)
        if (c != '\r' && c != '\n')
            result += c;
    return result;
}

// Whether text is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
inline bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
        if (length == 0 || i + length > text.size())
            return false;
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        bool shortest = length < 3 || (length == 3 ? point >= 0x800 : point >= 0x10000);
        if (!shortest || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzzing
