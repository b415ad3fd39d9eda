#include "download/http/file_name.h"

#include "download/http/address.h"
#include "text/ascii_case.h"
#include "text/ascii_classes.h"

#include <array>

namespace http {

namespace {

bool isForbiddenInName(unsigned char c) {
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return false;
    }
}

// Windows opens a device, not a file, for these names, whatever extension follows.
bool isReservedDeviceName(std::string_view name) {
    std::string base;
    for (char c : name.substr(0, name.find('.')))
        base += asciiUppered(c);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    for (std::string_view reserved : plain)
        if (base == reserved)
            return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

// The part after the last '/' or '\\' that begins a character.
std::string_view lastPathPart(std::string_view raw, platform::NameEncoding encoding) {
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < raw.size();) {
        std::size_t length = platform::characterLength(raw, offset, encoding);
        if (length == 1 && (raw[offset] == '/' || raw[offset] == '\\'))
            start = offset + 1;
        offset += length;
    }
    return raw.substr(start);
}

// part without the bytes a name must not hold; multi-byte characters stay whole.
std::string withoutForbidden(std::string_view part, platform::NameEncoding encoding) {
    std::string name;
    for (std::size_t offset = 0; offset < part.size();) {
        std::size_t length = platform::characterLength(part, offset, encoding);
        if (length > 1 || !isForbiddenInName(static_cast<unsigned char>(part[offset])))
            name.append(part.substr(offset, length));
        offset += length;
    }
    return name;
}

// Longest extension kept whole when a name is shortened.
constexpr std::size_t extensionKeepLimit = 16;

} // namespace

std::optional<std::string> usableFileName(std::string_view raw, platform::NameEncoding encoding) {
    std::string_view part = lastPathPart(raw, encoding);
    if (part.size() >= 2 && isAsciiLetter(part[0]) && part[1] == ':')
        part.remove_prefix(2);
    std::string name = withoutForbidden(part, encoding);
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        return std::nullopt;
    // A leading dot hides the file (".bash_profile"), a device name opens the device.
    if (name.front() == '.' || isReservedDeviceName(name))
        name = "_" + name;
    return name;
}

std::string safeFileName(std::string_view raw, platform::NameEncoding encoding) {
    return usableFileName(raw, encoding).value_or(std::string(fallbackFileName));
}

std::string safeFileName(std::string_view raw) {
    return safeFileName(raw, platform::nameEncoding());
}

std::string shortenedFileName(std::string_view name, std::size_t limit,
                              platform::NameEncoding encoding) {
    if (name.size() <= limit)
        return std::string(name);
    std::size_t dot = name.rfind('.');
    std::string_view extension;
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= extensionKeepLimit &&
        name.size() - dot < limit)
        extension = name.substr(dot);
    std::string_view stem = name.substr(0, name.size() - extension.size());
    std::size_t kept = 0;
    for (std::size_t offset = 0; offset < stem.size();) {
        std::size_t length = platform::characterLength(stem, offset, encoding);
        if (offset + length + extension.size() > limit)
            break;
        offset += length;
        kept = offset;
    }
    // Windows drops trailing dots and blanks on creation, which would change the name.
    while (extension.empty() && kept > 0 && (stem[kept - 1] == '.' || stem[kept - 1] == ' '))
        --kept;
    return std::string(stem.substr(0, kept)) + std::string(extension);
}

std::optional<std::string> dispositionFileName(std::string_view disposition) {
    constexpr std::string_view key = "filename=";
    std::size_t found = disposition.find(key);
    if (found == std::string_view::npos)
        return std::nullopt;
    std::string_view value = disposition.substr(found + key.size());
    if (!value.empty() && value.front() == '"') {
        value.remove_prefix(1);
        return std::string(value.substr(0, value.find('"')));
    }
    if (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    return std::string(value);
}

std::string fileNameFromRequestPath(std::string_view requestPath) {
    std::string decoded = decodePercent(requestPath);
    std::size_t slash = decoded.rfind('/');
    return safeFileName(slash == std::string::npos ? decoded : decoded.substr(slash + 1));
}

std::string_view withoutQuery(std::string_view requestPath) {
    return requestPath.substr(0, requestPath.find_first_of("?#"));
}

std::string outputFileName(const std::optional<std::string>& dispositionName,
                           std::string_view requestPath, std::size_t limit) {
    const platform::NameEncoding encoding = platform::nameEncoding();
    std::optional<std::string> name;
    if (dispositionName)
        name = usableFileName(*dispositionName, encoding);
    if (!name) // an empty disposition name must not hide the address's own name
        name = fileNameFromRequestPath(requestPath);
    return shortenedFileName(*name, limit, encoding);
}

} // namespace http
