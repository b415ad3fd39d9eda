#include "cli/resume_hint.h"

#include "download/http/login.h"

#include <algorithm>
#include <string_view>

namespace {

bool isControl(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool isPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./:=@%+,").find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Single quotes keep every byte as it is; a single quote inside ends them for a moment.
std::string quoted(const std::string& word) {
    if (!word.empty() && std::all_of(word.begin(), word.end(), isPlain))
        return word;
    std::string text = "'";
    for (char c : word) {
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

} // namespace

std::string rerunCommand(const std::vector<std::string>& words) {
    if (words.empty())
        return {};
    for (const std::string& word : words)
        if (std::any_of(word.begin(), word.end(), isControl) || http::holdsLogin(word))
            return {};
    bool hasContinue = std::any_of(words.begin() + 1, words.end(), [](const std::string& word) {
        return word == "-c" || word == "--continue";
    });
    std::string command = quoted(words.front());
    if (!hasContinue)
        command += " -c";
    for (std::size_t i = 1; i < words.size(); ++i)
        command += " " + quoted(words[i]);
    return command;
}
