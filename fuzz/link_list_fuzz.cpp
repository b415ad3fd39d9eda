// The tool's list of links (-i FILE). Input: a choice byte, then either the raw text of a
// list or fields that become the links and names of a list written out.
//
// Properties: on any text, an entry's link is non-empty, starts with no '#' and holds no
// blank or control character; a name holds no control character and no blank at either
// end; a line with control characters gives neither link nor name; line numbers rise and
// stay within the text's lines. Links and names written one per line (with blanks around,
// CRLF or LF, comments and blank lines between) come back exactly.

#include "cli/link_list.h"
#include "fuzz_support.h"

#include <vector>

namespace {

using fuzzing::require;

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool holdsControl(std::string_view text, bool tabAllowed) {
    for (char c : text)
        if (isControl(c) && !(tabAllowed && c == '\t'))
            return true;
    return false;
}

void checkRawText(std::string_view text) {
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    int previous = 0;
    for (const ListedLink& entry : parseLinkList(text)) {
        require(entry.line > previous && entry.line <= lines, "line numbers rise within the text",
                text);
        previous = entry.line;
        if (entry.controlCharacters) {
            require(entry.link.empty() && !entry.name, "an unusable line gives nothing", text);
            continue;
        }
        require(!entry.link.empty() && entry.link.front() != '#', "a link is there and no comment",
                text);
        require(!holdsControl(entry.link, false) &&
                    entry.link.find_first_of(" \t") == std::string::npos,
                "a link holds no blank or control character", text);
        if (entry.name)
            require(!entry.name->empty() && !isBlank(entry.name->front()) &&
                        !isBlank(entry.name->back()) && !holdsControl(*entry.name, true),
                    "a name holds no control character and no blank at its ends", text);
    }
}

// Printable bytes of part (UTF-8 and other high bytes kept); blanks dropped when noBlanks.
std::string printable(std::string_view part, bool noBlanks) {
    std::string text;
    for (char c : part)
        if (!isControl(c) && !(noBlanks && isBlank(c)))
            text += c;
    return text;
}

bool endsInChecksumWord(const std::optional<std::string>& name) {
    if (!name)
        return false;
    const auto lastBlank = name->find_last_of(" \t");
    return name->compare(lastBlank == std::string::npos ? 0 : lastBlank + 1, 9, "checksum=") == 0;
}

struct Written {
    std::string link;
    std::optional<std::string> name;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    const std::uint8_t choice = input.byte();
    if (choice & 0x80) {
        checkRawText(input.rest());
        return 0;
    }
    std::vector<Written> written;
    std::string text = choice & 1 ? "\xEF\xBB\xBF" : "";
    const std::string_view lineEnd = choice & 2 ? "\r\n" : "\n";
    while (!input.empty()) {
        Written entry{printable(input.field(), true), std::nullopt};
        std::string name = printable(input.field(), false);
        const auto first = name.find_first_not_of(" \t");
        if (first != std::string::npos)
            entry.name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
        // A link that starts with a byte-order mark would lose it at the start of the text; a
        // name whose last word is "checksum=…" is a digest written after the link, not a name.
        if (entry.link.empty() || entry.link.front() == '#' ||
            entry.link.starts_with("\xEF\xBB\xBF") || endsInChecksumWord(entry.name))
            continue;
        text += (choice & 4 ? " \t" : "") + entry.link;
        if (entry.name)
            text += (choice & 8 ? "\t " : " ") + *entry.name + (choice & 16 ? " " : "");
        text += std::string(lineEnd) + (choice & 32 ? "# note\n \r\n" : "");
        written.push_back(entry);
    }
    const std::vector<ListedLink> entries = parseLinkList(text);
    require(entries.size() == written.size(), "every written line comes back", text);
    for (std::size_t i = 0; i < std::min(entries.size(), written.size()); ++i)
        require(entries[i].link == written[i].link && entries[i].name == written[i].name &&
                    !entries[i].checksum && !entries[i].controlCharacters,
                "links and names come back exactly", text);
    return 0;
}
