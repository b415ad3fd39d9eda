#pragma once
// Telling a whole UTF-8 character from bytes that are none.

#include <cstddef>
#include <string_view>

// The length (1 to 4) of the whole UTF-8 character at the start of text, in its shortest
// form, no surrogate and at most U+10FFFF; 0 when text does not start with one.
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view text);
