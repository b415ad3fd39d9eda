// Percent-decoding of request paths. Input: a choice byte, then bytes.
//
// Properties: decoding never lengthens a text; a text without '%' and '+' stays as it is;
// bytes written as "%XX" (either case) decode to themselves, whatever else is left plain.

#include "download/http/address.h"
#include "fuzz_support.h"

namespace {

using fuzzing::require;

std::string encoded(std::string_view bytes, std::uint8_t choice) {
    static constexpr char upper[] = "0123456789ABCDEF";
    static constexpr char lower[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        bool plainIsSafe = byte != '%' && byte != '+';
        if (plainIsSafe && (choice >> (i % 8) & 1)) {
            text += bytes[i];
            continue;
        }
        const char* digits = i % 2 ? lower : upper;
        text += '%';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    std::uint8_t choice = input.byte();
    std::string_view text = input.rest();

    std::string decoded = http::decodePercent(text);
    require(decoded.size() <= text.size(), "decoding never lengthens", text);
    if (text.find_first_of("%+") == std::string_view::npos)
        require(decoded == text, "a text without escapes stays as it is", text);

    std::string escapes = encoded(text, choice);
    require(http::decodePercent(escapes) == text, "escaped bytes decode to themselves", escapes);
    return 0;
}
