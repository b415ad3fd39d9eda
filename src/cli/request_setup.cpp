/*
 * Collects a run's extra header lines and cookies into RequestSetup: every -H line, then
 * --user-agent and --referer as header lines, then the cookie file. The first line that
 * http::parseHeaderLine refuses, or a cookie file that cannot be read or parsed, ends setup with
 * its refusal. Cookie lines that are merely bad become notes instead.
 */
#include "cli/request_setup.h"

#include "cli/cli_texts.h"
#include "cli/list_source_posix.h"
#include "cli/printable_line.h"
#include "download/http/cookie_file.h"
#include "download/http/http_texts.h"

#include <algorithm>

namespace {

std::string_view faultText(http::HeaderFault fault) {
    switch (fault) {
    case http::HeaderFault::lineBreak:
        return headerLineBreakText;
    case http::HeaderFault::noColon:
        return headerNoColonText;
    case http::HeaderFault::badName:
        return headerBadNameText;
    case http::HeaderFault::badValue:
        return headerBadValueText;
    case http::HeaderFault::engineOwned:
        return headerEngineOwnedText;
    case http::HeaderFault::none:
        break;
    }
    return {};
}

std::string numbered(std::string_view pattern, int number) {
    return http::fillText(pattern, {std::to_string(number)});
}

// Adds the line, or says why it cannot go; one of the engine's own names appears once.
std::string addHeader(std::vector<http::HeaderField>& fields, const std::string& line) {
    const http::ParsedHeader parsed = http::parseHeaderLine(line);
    if (parsed.fault != http::HeaderFault::none)
        return std::string(headerRefusedText) + printableLine(line) + "（" +
               std::string(faultText(parsed.fault)) + "）";
    // For an engine header, earlier fields of that name are removed before the new one is
    // appended, so the last one wins; other names may repeat.
    if (http::isEngineHeader(parsed.field.name))
        std::erase_if(fields, [&](const http::HeaderField& field) {
            return field.name == parsed.field.name;
        });
    fields.push_back(parsed.field);
    return {};
}

std::string loadCookies(const std::string& path, RequestSetup& setup) {
    const ListText file = readListText(path);
    // An unreadable file is a refusal that quotes the reading error; the path is made printable
    // because it comes from the user.
    if (!file.text)
        return std::string(cookieFileUnreadableText) + printableLine(path) + "（" + file.error +
               "）";
    const http::CookieFile cookies = http::parseCookieFile(*file.text);
    // A file the parser cannot use is refused whole, naming the line where it broke; lines it only
    // passed over become notes, and the other cookies are kept.
    if (cookies.unusable)
        return numbered(cookieFileBreakText, cookies.unusableLine) + printableLine(path);
    for (int line : cookies.badLines)
        setup.notes.push_back(numbered(cookieLineSkippedText, line) + printableLine(path));
    setup.extras.cookies = cookies.cookies;
    return {};
}

} // namespace

RequestSetup setUpRequests(const RequestOptions& options) {
    RequestSetup setup;
    std::vector<std::string> lines = options.headers;
    if (options.userAgent)
        lines.push_back("User-Agent: " + *options.userAgent);
    if (options.referer)
        lines.push_back("Referer: " + *options.referer);
    for (const std::string& line : lines) {
        // Setup stops at the first refused line, and the cookie file is then not read.
        setup.refusal = addHeader(setup.extras.headers, line);
        if (!setup.refusal.empty())
            return setup;
    }
    if (options.cookieFile)
        setup.refusal = loadCookies(*options.cookieFile, setup);
    return setup;
}
