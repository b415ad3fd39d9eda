#include "links/video_address.h"

#include "links/gbk_text.h"
#include "text/xor_bytes.h"

#include <cstdio>

namespace {

constexpr std::string_view sidSegment = "/sid/";
constexpr std::string_view uidSegment = "/uid/";
constexpr std::string_view playerExtension = ".swf";
constexpr std::string_view videoExtension = ".mp4";
constexpr std::string_view playerVariantSegment = "/e/";
constexpr double mp4Variant = 6;
constexpr std::string_view plainScheme = "http://";
constexpr std::string_view secureScheme = "https://";

// The base address is kept out of the binary's plain strings: it exists only after two
// passes of xorBytes. Only the low byte of each key has effect.
constexpr std::string_view scrambledBaseAddress =
    "\xA3\xBF\xBF\xBB\xF1\xE4\xE4\xBD\xE5\xBD\xA2\xAF\xAE\xA4\xE6\xA3"
    "\xA4\xB8\xBF\xE5\xAE\xB3\xAA\xA6\xBB\xA7\xAE\xE4\xA6\xBB\xFF\xE4";
constexpr int firstBaseKey = 0x5A3C;
constexpr int secondBaseKey = 0x01F7;

// The stored bytes end at their first zero byte, as a text constant would.
consteval bool holdsNoZeroByte(std::string_view bytes) {
    for (char byte : bytes)
        if (byte == '\0')
            return false;
    return true;
}
static_assert(holdsNoZeroByte(scrambledBaseAddress));

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.13g", value);
    return text;
}

// The file host serves both schemes: an https link keeps its video on https, so that a
// player reached securely never sends the download in the clear.
std::string baseAddressFor(std::string_view link) {
    std::string base = idFormBaseAddress();
    if (link.starts_with(secureScheme) && base.starts_with(plainScheme))
        base.replace(0, plainScheme.size(), secureScheme);
    return base;
}

std::string idFormAddress(std::string_view link, int sidPosition, int uidPosition) {
    const int idStart = sidPosition + static_cast<int>(sidSegment.size());
    const std::string id = middlePart(link, idStart, uidPosition - idStart);
    return baseAddressFor(link) + id + std::string(videoExtension);
}

std::string playerFormAddress(std::string_view link, platform::NameEncoding encoding) {
    std::string address(link);
    const int extension = findLastText(address, playerExtension, encoding);
    if (extension != -1)
        address =
            replaceAt(address, extension, static_cast<int>(playerExtension.size()), videoExtension);
    const int variant = findLastText(address, playerVariantSegment, encoding);
    if (variant != -1)
        address = replaceAt(address, variant, static_cast<int>(playerVariantSegment.size()) + 1,
                            std::string(playerVariantSegment) + numberText(mp4Variant));
    return address;
}

} // namespace

std::string idFormBaseAddress() {
    const std::string plain = xorBytes(xorBytes(scrambledBaseAddress, firstBaseKey), secondBaseKey);
    return plain.substr(0, plain.find('\0'));
}

std::string deriveVideoAddress(std::string_view link, platform::NameEncoding encoding) {
    const int sidPosition = findText(link, sidSegment, encoding);
    const int uidPosition = sidPosition != -1 ? findText(link, uidSegment, encoding) : -1;
    if (sidPosition != -1 && uidPosition != -1)
        return idFormAddress(link, sidPosition, uidPosition);
    return playerFormAddress(link, encoding);
}
