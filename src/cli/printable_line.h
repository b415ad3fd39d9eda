#pragma once
// Outside text (a redirect target or a reason a server gave, quoted in the engine's log, a
// file name a server chose) printed inside one of the tool's lines.

#include <string>
#include <string_view>

// The text with every character that could steer the terminal made "?": the C0 controls
// (escape included) and DEL, the C1 controls U+0080 to U+009F (U+009B is a one-character
// CSI), the bidirectional controls that reorder what the user reads (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069), and each byte that is no part of a whole
// UTF-8 character (a lone 0x9B is a CSI to an 8-bit terminal). Everything else is kept.
[[nodiscard]] std::string printableLine(std::string_view text);

// The same, but the line ends ('\n') of the tool's own several-line texts stay.
[[nodiscard]] std::string printableLines(std::string_view text);
