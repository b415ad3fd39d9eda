// Names for the output file from outside: a raw name made safe, and the name the engine
// gives its file from a Content-Disposition value and the request path. Input: a choice
// byte, then the text (with a disposition: the value, a zero byte, the request path).
//
// Properties of every name: never empty, never "." or "..", not hidden (leading "."), no
// separator, no drive or stream colon, no control byte, none of the characters Windows
// forbids, no trailing dot or blank, no bare device name, and a safe name stays as it is.
// The engine's name also fits in 255 bytes, keeps whole UTF-8 characters when its source
// was UTF-8, and is the path's name when the disposition name reduces to nothing.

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

// The name the engine gives its output file. Kept in one place, so that the harness
// follows the engine when its choice moves into a function of its own.
std::string engineFileName(const std::optional<std::string>& disposition,
                           std::string_view requestPath) {
    return http::outputFileName(disposition, requestPath, nameByteLimit);
}

// Whether nothing of a disposition name survives: only separators, forbidden characters,
// control bytes, dots and blanks.
bool reducesToNothing(std::string_view raw) {
    for (char c : raw) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F &&
            std::string_view("/\\:<>\"|?*. ").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

void checkSafeName(const std::string& name, std::string_view from) {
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
    require(name.back() != '.' && name.back() != ' ', "a name ends in no dot or blank", account);
    require(!isDeviceName(name), "a name is no device", account);
    require(http::safeFileName(name) == name, "a safe name stays as it is", account);
}

void checkEngineName(const std::optional<std::string>& disposition, std::string_view path) {
    std::string name = engineFileName(disposition, path);
    std::string from = disposition.value_or("") + " | " + std::string(path);
    checkSafeName(name, from);
    std::string account = "from \"" + from + "\" made \"" + name + "\"";
    require(name.size() <= nameByteLimit, "a name fits a file system's name limit", account);
    // The disposition gives the name only when something usable remains of it.
    bool fromDisposition =
        disposition && http::usableFileName(*disposition, platform::NameEncoding::utf8);
    bool utf8 = fromDisposition ? fuzzing::isValidUtf8(*disposition)
                                : fuzzing::isValidUtf8(http::decodePercent(path));
    if (utf8)
        require(fuzzing::isValidUtf8(name), "a name keeps whole UTF-8 characters", account);
    if (disposition && reducesToNothing(*disposition))
        require(name == engineFileName(std::nullopt, path),
                "an empty disposition name leaves the path's name", account);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    std::uint8_t choice = input.byte();
    switch (choice % 3) {
    case 0: {
        std::string_view raw = input.rest();
        checkSafeName(http::safeFileName(raw), raw);
        break;
    }
    case 1: {
        // As the engine does: the disposition's name, when the value gives one.
        std::optional<std::string> raw = http::dispositionFileName(input.field());
        checkEngineName(raw, input.rest());
        break;
    }
    default:
        checkEngineName(std::nullopt, input.rest());
        break;
    }
    return 0;
}
