#include "cli/link_list.h"

#include "text/ascii_blanks.h"
#include "text/ascii_classes.h"

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view blanks = " \t";

constexpr std::string_view checksumKey = "checksum=";

// Takes a last word "checksum=…" off the end of the text after the link.
std::optional<std::string> takeChecksum(std::string_view& rest) {
    const auto lastBlank = rest.find_last_of(blanks);
    const std::string_view word =
        lastBlank == std::string_view::npos ? rest : rest.substr(lastBlank + 1);
    if (!word.starts_with(checksumKey))
        return std::nullopt;
    std::string checksum(word.substr(checksumKey.size()));
    rest = withoutBlanksAround(rest.substr(0, rest.size() - word.size()));
    return checksum;
}

ListedLink entryOf(std::string_view line, int number) {
    ListedLink entry;
    entry.line = number;
    if (holdsControlBesidesTab(line)) {
        entry.controlCharacters = true;
        return entry;
    }
    const auto linkEnd = line.find_first_of(blanks);
    entry.link = std::string(line.substr(0, linkEnd));
    if (linkEnd == std::string_view::npos)
        return entry;
    std::string_view rest = withoutBlanksAround(line.substr(linkEnd));
    entry.checksum = takeChecksum(rest);
    if (!rest.empty())
        entry.name = std::string(rest);
    return entry;
}

} // namespace

std::vector<ListedLink> parseLinkList(std::string_view text) {
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    std::vector<ListedLink> entries;
    for (int number = 1; !text.empty(); ++number) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = withoutBlanksAround(line);
        if (line.empty() || line.front() == '#')
            continue;
        entries.push_back(entryOf(line, number));
    }
    return entries;
}
