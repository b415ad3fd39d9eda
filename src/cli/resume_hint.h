#pragma once
// The command that goes on with an interrupted download: the user's own, with -c.

#include <string>
#include <vector>

// words (the program name first) with "-c" after the program name unless -c or --continue
// is there already, each word quoted for a POSIX shell where it needs it. Empty when a word
// holds a control character (printed, it could rewrite the terminal) or an address with a
// login (its password would be shown). A --proxy URL's password is shown as "****".
[[nodiscard]] std::string rerunCommand(const std::vector<std::string>& words);
