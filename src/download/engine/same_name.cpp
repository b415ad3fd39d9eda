/*
 * Builds bracket-numbered names and tries them in turn until the existence check finds one free.
 * Each candidate comes from the one before, so "a.txt" leads to "a(1).txt", then "a(2).txt", up to
 * the rename limit.
 */
#include "download/engine/same_name.h"

#include "download/engine/engine_constants.h"
#include "platform/file_system.h"
#include "text/ascii_classes.h"

namespace engine {

namespace {

// One or two characters between the first '(' and a ')' right after them.
std::optional<std::string_view> bracketText(std::string_view name, std::size_t open) {
    // Only a ')' one or two characters after the '(' counts; "(100)" and "()" give nothing.
    for (std::size_t length = 1; length <= 2; ++length) {
        std::size_t close = open + length + 1;
        if (close < name.size() && name[close] == ')')
            return name.substr(open + 1, length);
    }
    return std::nullopt;
}

int leadingNumber(std::string_view text) {
    // Reads digits up to the first other character: "3a" gives 3, "a" gives 0.
    int value = 0;
    for (char c : text) {
        if (!isAsciiDigit(c))
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<std::string> nextCandidateName(std::string_view name) {
    // The first dot splits the name, so "a.tar.gz" becomes "a(1).tar.gz".
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string number = "1";
    std::size_t open = name.find('(');
    // Example: "file(1).txt": base "file(1)", '(' at 4, text "1", number "2", base cut to "file",
    // giving "file(2).txt".
    if (base.ends_with(')') && open != std::string_view::npos && open < base.size()) {
        std::optional<std::string_view> text = bracketText(name, open);
        if (!text)
            return std::nullopt;
        int k = leadingNumber(*text);
        // So "(99)" is the last number raised; "(99)" gives up instead of making "(100)".
        if (k != 0 && k + 1 >= 100)
            return std::nullopt;
        number = k != 0 ? std::to_string(k + 1) : std::string(*text);
        // Guards the cut: it removes the text and both brackets from the end of the base.
        if (base.size() < text->size() + 2)
            return std::nullopt;
        base.remove_suffix(text->size() + 2);
    }
    std::string candidate = std::string(base) + "(" + number + ")";
    if (dot != std::string_view::npos)
        candidate.append(name.substr(dot));
    return candidate;
}

RenameResult automaticRename(std::string_view path,
                             const std::function<bool(const std::string&)>& exists) {
    std::size_t separator = platform::lastPathSeparator(path);
    // The folder keeps its trailing separator so folder and candidate join directly; a bare name
    // has an empty folder.
    std::string folder(separator == std::string_view::npos ? "" : path.substr(0, separator + 1));
    std::string name(path.substr(folder.size()));
    for (int tried = 0; tried < renameLimit; ++tried) {
        std::optional<std::string> candidate = nextCandidateName(name);
        // A candidate that cannot be formed or makes the path too long ends the search at once.
        if (!candidate || folder.size() + candidate->size() > localPathLimit)
            return {RenameOutcome::gaveUp, {}};
        if (!exists(folder + *candidate))
            return {RenameOutcome::renamed, folder + *candidate};
        name = *candidate;
    }
    return {RenameOutcome::exhausted, {}};
}

} // namespace engine
