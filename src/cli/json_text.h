#pragma once
// Text as a JSON string.

#include <string>
#include <string_view>

// text quoted as a JSON string: '"' and '\' escaped, "\n", "\t", "\r", "\b", "\f" for those
// controls and "\u00XX" for the other C0 controls and DEL; valid UTF-8 passes as it is, and
// each byte that is not part of a valid UTF-8 sequence becomes U+FFFD, so that the line
// stays UTF-8 whatever a server named the file.
[[nodiscard]] std::string jsonString(std::string_view text);
