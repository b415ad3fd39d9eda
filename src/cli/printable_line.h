#pragma once
// Outside text (a redirect target or a reason a server gave, quoted in the engine's log)
// printed inside one of the tool's lines.

#include <string>
#include <string_view>

// The text with every control character, escape included, made "?": such a byte from a
// server could otherwise end the line, move the cursor or recolour the terminal.
[[nodiscard]] std::string printableLine(std::string_view text);
