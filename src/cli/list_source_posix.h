#pragma once
// Where a list of links comes from: a file, or standard input for "-".

#include <optional>
#include <string>

struct ListText {
    std::optional<std::string> text; // none when it could not be read
    std::string error;               // why not, for the message
};

// The whole text of the list at source ("-" is standard input), read before the first
// download starts. A folder, an unreadable file or one larger than any list of links
// (so that /dev/zero cannot fill the memory) gives the reason instead.
[[nodiscard]] ListText readListText(const std::string& source);
