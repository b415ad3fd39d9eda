#include "download/http/file_name.h"

#include "download/http/address.h"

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

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Windows opens a device, not a file, for these names, whatever extension follows.
bool isReservedDeviceName(std::string_view name) {
    std::string base;
    for (char c : name.substr(0, name.find('.')))
        base += upper(c);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    for (std::string_view reserved : plain)
        if (base == reserved)
            return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

std::string_view lastPathPart(std::string_view raw) {
    std::size_t separator = raw.find_last_of("/\\");
    return separator == std::string_view::npos ? raw : raw.substr(separator + 1);
}

} // namespace

std::string safeFileName(std::string_view raw) {
    std::string_view part = lastPathPart(raw);
    if (part.size() >= 2 && isAsciiLetter(part[0]) && part[1] == ':')
        part.remove_prefix(2);
    std::string name;
    for (char c : part)
        if (!isForbiddenInName(static_cast<unsigned char>(c)))
            name += c;
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        return std::string(fallbackFileName);
    if (isReservedDeviceName(name))
        name = "_" + name;
    return name;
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

} // namespace http
