/*
 * Checks the header lines a user adds to requests and puts them in place. parseHeaderLine turns
 * "NAME: VALUE" into a field or a fault, giving the engine's own names their spelling. fieldsFor
 * keeps only the fields meant for the address being asked. withHeaderFields then writes them into
 * a composed request head, either where the engine's line of the same name stood or before the
 * blank line.
 */
#include "download/http/request_extras.h"

#include "text/ascii_case.h"

#include <algorithm>
#include <array>

namespace http {

namespace {

// The lines the engine writes itself and a user's line may stand in for.
constexpr std::array<std::string_view, 7> replaceableNames = {
    "User-Agent", "Referer", "Cookie", "Authorization", "Accept", "Pragma", "Cache-Control"};

// Lines that frame the request or choose its bytes: another value would break the
// transfer, or send the request somewhere else than where the engine thinks it goes.
constexpr std::array<std::string_view, 9> engineOwnedNames = {
    "host",       "range",          "if-range",          "connection",         "proxy-connection",
    "keep-alive", "content-length", "transfer-encoding", "proxy-authorization"};

// The token characters are ASCII letters, digits and the listed punctuation; a blank, a colon or
// any byte above 0x7F is not one.
bool isTokenCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool sameName(std::string_view a, std::string_view b) {
    return asciiLowerCase(a) == asciiLowerCase(b);
}

// Drops spaces and tabs at both ends: "  a b " gives "a b", and a text of blanks only gives an
// empty view.
std::string_view withoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Example: "user-agent" becomes "User-Agent", which fieldsFor later compares exactly; "X-Trace"
// stays as given.
std::string engineSpelling(std::string_view name) {
    for (std::string_view own : replaceableNames)
        if (sameName(own, name))
            return std::string(own);
    return std::string(name);
}

const HeaderField* fieldNamed(std::string_view name, const std::vector<HeaderField>& fields) {
    for (const HeaderField& field : fields)
        if (sameName(field.name, name))
            return &field;
    return nullptr;
}

} // namespace

ParsedHeader parseHeaderLine(std::string_view line) {
    ParsedHeader parsed;
    // The three-character view also holds a NUL, where a plain literal would end. This test runs
    // first, so such a line is reported as lineBreak whatever else is wrong with it.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        parsed.fault = HeaderFault::lineBreak;
        return parsed;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        parsed.fault = HeaderFault::noColon;
        return parsed;
    }
    // The name is everything before the first colon, so "Name : v" fails as badName because of its
    // blank; the value may be empty and may itself hold colons.
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = withoutBlanks(line.substr(colon + 1));
    if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenCharacter)) {
        parsed.fault = HeaderFault::badName;
        return parsed;
    }
    if (std::any_of(value.begin(), value.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && c != '\t') || byte == 0x7F;
        })) {
        parsed.fault = HeaderFault::badValue;
        return parsed;
    }
    const std::string lower = asciiLowerCase(name);
    if (std::find(engineOwnedNames.begin(), engineOwnedNames.end(), lower) !=
        engineOwnedNames.end()) {
        parsed.fault = HeaderFault::engineOwned;
        return parsed;
    }
    parsed.field = {engineSpelling(name), std::string(value)};
    return parsed;
}

bool isEngineHeader(std::string_view name) {
    return std::any_of(replaceableNames.begin(), replaceableNames.end(),
                       [&](std::string_view own) { return sameName(own, name); });
}

bool replacedBy(std::string_view name, const std::vector<HeaderField>& fields) {
    return fieldNamed(name, fields) != nullptr;
}

std::string withHeaderFields(std::string_view request, const std::vector<HeaderField>& fields) {
    if (fields.empty())
        return std::string(request);
    const std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return std::string(request);
    // The request line stays; each header line is kept, or replaced by the user's.
    std::string_view head = request.substr(0, headEnd + 2);
    const std::size_t firstEnd = head.find("\r\n");
    std::string result(head.substr(0, firstEnd + 2));
    std::vector<bool> used(fields.size(), false);
    for (std::size_t start = firstEnd + 2; start < head.size();) {
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end - start);
        start = end + 2;
        const std::string_view name = line.substr(0, line.find(':'));
        if (!replacedBy(name, fields)) {
            result.append(line).append("\r\n");
            continue;
        }
        // Every user field of this name goes in where the engine's first line of that name stood;
        // a later engine line with the same name finds them all used and is dropped.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!used[i] && sameName(fields[i].name, name)) {
                used[i] = true;
                result.append(fields[i].name).append(": ").append(fields[i].value).append("\r\n");
            }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!used[i])
            result.append(fields[i].name).append(": ").append(fields[i].value).append("\r\n");
    // The rest begins with the blank line's CR LF and keeps anything after it, such as the extra
    // CR LF of a proxy request.
    return result.append(request.substr(headEnd + 2));
}

std::vector<HeaderField> fieldsFor(const std::vector<HeaderField>& fields,
                                   const HeaderOrigin& origin, Protocol protocol,
                                   std::string_view hostName, std::uint16_t port) {
    const bool sameHost = asciiLowerCase(hostName) == origin.hostName;
    const bool sameOrigin = sameHost && protocol == origin.protocol && port == origin.port;
    std::vector<HeaderField> chosen;
    for (const HeaderField& field : fields) {
        // A cookie line belongs to its host as a host-only cookie does (any port); a
        // login to its scheme, host and port, as a login in the address does.
        if (field.name == "Authorization" && !sameOrigin)
            continue;
        if (field.name == "Cookie" && !sameHost)
            continue;
        chosen.push_back(field);
    }
    return chosen;
}

} // namespace http
