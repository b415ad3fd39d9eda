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

#include <cctype>
#include <set>

namespace {

using fuzzing::require;

constexpr std::size_t nameByteLimit = 255;

// Windows opens a device for these names, with any extension and blanks before it.
bool isDeviceName(std::string_view name) {
    std::string base(name.substr(0, name.find('.')));
    base.erase(base.find_last_not_of(' ') + 1);
    for (char& c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::set<std::string, std::less<>> devices = [] {
        std::set<std::string, std::less<>> names{"CON", "PRN", "AUX", "NUL"};
        for (char digit = '1'; digit <= '9'; ++digit) {
            names.insert(std::string("COM") + digit);
            names.insert(std::string("LPT") + digit);
        }
        return names;
    }();
    return devices.contains(base);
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
