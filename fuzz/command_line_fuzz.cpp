// The window's command-line splitting (the portable part). Input: a choice byte, then either
// a raw command line or the bytes of arguments to be quoted and joined.
//
// Properties: on any line, every argument is made of whole characters (a lead byte takes
// the next byte with it) with no lone quote; arguments written as a shell would write them
// (program path first, quotes around those with blanks or none at all, any run of
// separators between) come back exactly.

#include "app/command_line.h"
#include "fuzz_support.h"

#include <vector>

namespace {

using fuzzing::require;

bool isLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

void checkRawLine(std::string_view line) {
    std::size_t total = 0;
    for (const std::string& argument : splitCommandLine(line)) {
        total += argument.size();
        for (std::size_t i = 0; i < argument.size(); i += isLeadByte(argument[i]) ? 2 : 1) {
            require(!isLeadByte(argument[i]) || i + 1 < argument.size(),
                    "an argument holds whole characters", line);
            require(argument[i] != '"', "an argument holds no quote of its own", line);
        }
    }
    require(total <= line.size(), "arguments are parts of the line", line);
}

// Arguments from the input: printable ASCII but the quote, and GBK characters (a lead byte
// of 0x81-0xFE with a second byte of 0x40-0xFE); a zero byte ends an argument.
std::vector<std::string> argumentsOf(fuzzing::InputBytes& input) {
    std::vector<std::string> arguments;
    while (!input.empty()) {
        std::string argument;
        for (std::string_view part = input.field(); !part.empty(); part.remove_prefix(1)) {
            auto byte = static_cast<unsigned char>(part.front());
            if (byte >= 0x81 && byte != 0xFF && part.size() >= 2) {
                auto trail = static_cast<unsigned char>(part[1]);
                argument += static_cast<char>(byte);
                argument += static_cast<char>(
                    trail < 0x40 || trail > 0xFE || trail == 0x7F ? 0x40 + trail % 0x3F : trail);
                part.remove_prefix(1);
            } else if (byte >= 0x20 && byte < 0x7F && byte != '"') {
                argument += static_cast<char>(byte);
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

std::string joined(const std::vector<std::string>& arguments, std::uint8_t choice) {
    std::string line = choice & 1 ? "\"C:\\Program Files\\swfdl.exe\"" : "swfdl.exe";
    static constexpr std::string_view separators[] = {" ", "  ", "\t", " \t "};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        line += i == 0 ? " " : separators[(choice >> 1) % 4];
        bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string::npos ||
                      (choice >> 3 & 1);
        line += quoted ? "\"" + argument + "\"" : argument;
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    std::uint8_t choice = input.byte();
    if (choice & 0x80) {
        checkRawLine(input.rest());
        return 0;
    }
    std::vector<std::string> arguments = argumentsOf(input);
    std::string line = joined(arguments, choice);
    require(splitCommandLine(line) == arguments, "quoted and joined arguments come back", line);
    return 0;
}
