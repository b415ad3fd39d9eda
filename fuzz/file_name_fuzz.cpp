// Names for the output file from outside: a raw name, a Content-Disposition value, or a
// request path. Input: a choice byte, then the text.
//
// Properties of every name made: never empty, never "." or "..", no hidden name (leading
// "."), no separator, no drive or stream colon, no control byte, none of the characters
// Windows forbids, no trailing dot or blank, no bare device name, at most 255 bytes, whole
// UTF-8 characters when the text was UTF-8, and a safe name stays as it is.

#include "download/http/address.h"
#include "download/http/file_name.h"
#include "fuzz_support.h"

#include <array>

namespace {

using fuzzing::require;

constexpr std::size_t nameByteLimit = 255;

bool isDeviceName(std::string_view name) {
    std::string base;
    for (char c : name.substr(0, name.find('.')))
        base += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    for (std::string_view device : plain)
        if (base == device)
            return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

void checkName(const std::string& name, std::string_view from, bool fromUtf8) {
    std::string account = "from \"" + std::string(from) + "\" made \"" + name + "\"";
    require(!name.empty(), "a name is never empty", account);
    require(name != "." && name != "..", "a name is never . or ..", account);
    require(name.front() != '.', "a name from outside is never hidden", account);
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        require(byte >= 0x20 && byte != 0x7F, "a name holds no control byte", account);
        require(std::string_view("/\\:<>\"|?*").find(c) == std::string_view::npos,
                "a name holds no separator, colon or forbidden character", account);
    }
    require(name.back() != '.' && name.back() != ' ', "a name ends in no dot or blank",
            account);
    require(!isDeviceName(name), "a name is no device", account);
    require(name.size() <= nameByteLimit, "a name fits a file system's name limit", account);
    if (fromUtf8)
        require(fuzzing::isValidUtf8(name), "a name keeps whole UTF-8 characters", account);
    require(http::safeFileName(name) == name, "a safe name stays as it is", account);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    std::uint8_t choice = input.byte();
    std::string_view text = input.rest();
    bool utf8 = fuzzing::isValidUtf8(text);
    switch (choice % 3) {
    case 0:
        checkName(http::safeFileName(text), text, utf8);
        break;
    case 1:
        // As the engine does: the disposition's name, when it gives one, made safe.
        if (std::optional<std::string> raw = http::dispositionFileName(text))
            checkName(http::safeFileName(*raw), text, fuzzing::isValidUtf8(*raw));
        break;
    default:
        checkName(http::fileNameFromRequestPath(text), text,
                  fuzzing::isValidUtf8(http::decodePercent(text)));
        break;
    }
    return 0;
}
