#include "app/command_line.h"

namespace {

constexpr char quote = '"';

bool isSeparator(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x01 && byte <= 0x20;
}

bool startsTwoByteCharacter(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Index just past the program path and the byte that ended it.
std::size_t skipProgramPath(std::string_view line) {
    std::size_t i = 0;
    if (!line.empty() && line[0] == quote) {
        i = line.find(quote, 1);
        if (i == std::string_view::npos)
            return line.size();
        ++i; // the closing quote
        if (i < line.size() && line[i] == ' ')
            ++i;
        return i;
    }
    i = line.find(' ');
    return i == std::string_view::npos ? line.size() : i + 1;
}

// Collects bytes from i until `ends` says stop; two-byte characters are taken whole, and a
// lead byte with nothing after it is left out.
template <typename EndTest>
std::string takeArgument(std::string_view line, std::size_t& i, EndTest ends) {
    std::string argument;
    while (i < line.size() && !ends(line[i])) {
        if (startsTwoByteCharacter(line[i])) {
            if (i + 1 >= line.size()) {
                ++i;
                break;
            }
            argument.append(line.substr(i, 2));
            i += 2;
        } else {
            argument.push_back(line[i++]);
        }
    }
    return argument;
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t i = skipProgramPath(line);
    while (i < line.size()) {
        char c = line[i];
        if (c == quote) {
            ++i;
            arguments.push_back(takeArgument(line, i, [](char b) { return b == quote; }));
            if (i < line.size())
                ++i; // the closing quote
        } else if (isSeparator(c)) {
            ++i;
        } else {
            arguments.push_back(
                takeArgument(line, i, [](char b) { return b == quote || isSeparator(b); }));
        }
    }
    return arguments;
}
