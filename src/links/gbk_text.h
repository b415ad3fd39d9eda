#pragma once
// Byte-string helpers for texts in the GBK code page. A byte of 0x80 or above starts a
// two-byte character, so scans step over both bytes and only match where a character
// begins. Positions count bytes from 1; a search that finds nothing gives -1. On ASCII
// text they behave like plain byte searches. The command-line tool reads UTF-8, where a
// character can take three bytes: it passes platform::NameEncoding::utf8 so that scans
// keep in step.

#include "platform/file_system.h"

#include <string>
#include <string_view>

// Position of the first occurrence of needle that begins on a character, or -1.
[[nodiscard]] int findText(std::string_view text, std::string_view needle,
                           platform::NameEncoding encoding = platform::NameEncoding::gbk);

// Position of the last occurrence of needle that begins on a character, or -1.
[[nodiscard]] int findLastText(std::string_view text, std::string_view needle,
                               platform::NameEncoding encoding = platform::NameEncoding::gbk);

// count bytes from position, cut short at the end of text; empty when count is 0 or
// less or position lies outside the text.
[[nodiscard]] std::string middlePart(std::string_view text, int position, int count);

// text with count bytes at position (as many as are left) replaced by insert. position
// may be one past the last byte, which appends; any other position outside the text
// leaves it unchanged.
[[nodiscard]] std::string replaceAt(std::string_view text, int position, int count,
                                    std::string_view insert);

// text without its trailing run of blanks (ASCII space and the full-width space: A1 A1 in
// GBK, E3 80 80 in UTF-8). A GBK text that ends in the lead byte of an incomplete character
// loses that byte instead.
[[nodiscard]] std::string_view
trimTrailingBlanks(std::string_view text,
                   platform::NameEncoding encoding = platform::NameEncoding::gbk);
