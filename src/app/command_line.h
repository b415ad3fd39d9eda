#pragma once

#include <string>
#include <string_view>
#include <vector>

// The arguments of a whole command line (program path first), split byte by byte: the
// path is skipped, quotes delimit arguments, bytes 0x01-0x20 separate them, and a byte of
// 0x80 or above takes the next byte with it as one two-byte character.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// The arguments of this process's own command line (Windows only).
std::vector<std::string> splitCommandLine();
