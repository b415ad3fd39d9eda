#include "cli/resume_hint.h"

#include "cli/hidden_password.h"
#include "download/http/login.h"
#include "text/ascii_classes.h"

#include <algorithm>
#include <string_view>

namespace {

bool isPlain(char c) {
    return isAsciiLetterOrDigit(c) ||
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

constexpr std::string_view proxyOption = "--proxy";

bool isProxyJoined(const std::string& word) {
    return word.starts_with(proxyOption) && word.size() > proxyOption.size() &&
           word[proxyOption.size()] == '=';
}

bool isProxyWord(const std::string& word, const std::string& previous) {
    return previous == proxyOption || isProxyJoined(word);
}

// A proxy URL's password is never printed, not even in the command to run again.
std::string shownWord(const std::string& word, const std::string& previous) {
    if (previous == proxyOption)
        return withPasswordHidden(word);
    if (isProxyJoined(word))
        return word.substr(0, proxyOption.size() + 1) +
               withPasswordHidden(std::string_view(word).substr(proxyOption.size() + 1));
    return word;
}

// An address's login cannot be masked and still work, so such a command is not shown at all;
// a proxy's password is masked instead.
bool holdsUnmaskableLogin(const std::vector<std::string>& words, std::size_t i) {
    return http::holdsLogin(words[i]) && !(i > 0 && isProxyWord(words[i], words[i - 1]));
}

} // namespace

std::string rerunCommand(const std::vector<std::string>& words) {
    if (words.empty())
        return {};
    for (std::size_t i = 0; i < words.size(); ++i)
        if (std::any_of(words[i].begin(), words[i].end(), isAsciiControl) ||
            holdsUnmaskableLogin(words, i))
            return {};
    bool hasContinue = std::any_of(words.begin() + 1, words.end(), [](const std::string& word) {
        return word == "-c" || word == "--continue";
    });
    std::string command = quoted(words.front());
    if (!hasContinue)
        command += " -c";
    for (std::size_t i = 1; i < words.size(); ++i)
        command += " " + quoted(shownWord(words[i], words[i - 1]));
    return command;
}
