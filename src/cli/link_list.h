#pragma once
// The text of a list of links (-i FILE): one download per line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ListedLink {
    std::string link;
    std::optional<std::string> name; // the final name without extension, when the line gives one
    std::optional<std::string> checksum; // "TYPE=HEX" from a last word "checksum=TYPE=HEX"
    int line = 0;                        // where it stands in the list, from 1
    // The line holds control characters: it is neither fetched nor shown, since they would
    // end up in the request or act on the terminal.
    bool controlCharacters = false;
};

// One entry per line that holds a link: "LINK" or "LINK NAME". The link ends at the first
// space or tab; the rest of the line, without the blanks around it, is the name, blanks
// inside included ("LINK 我的 视频" names 我的 视频.mp4); a last word "checksum=TYPE=HEX"
// after the link or the name is the file's expected digest, not part of it. Lines are ended by "\n" or "\r\n";
// blanks around a line, a UTF-8 byte-order mark at the start, blank lines and lines whose
// first non-blank character is '#' are skipped.
[[nodiscard]] std::vector<ListedLink> parseLinkList(std::string_view text);
