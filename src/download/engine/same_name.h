#pragma once
// Finding a free name for the output file when one of its path exists.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The next candidate after name: "(1)" before the first dot, or the bracket number before
// it raised by one. Nothing when the rename gives up (a bracket of the wrong shape, or the
// number would reach 100). A number that reads as 0 leaves the name as it is.
std::optional<std::string> nextCandidateName(std::string_view name);

enum class RenameOutcome { renamed, exhausted, gaveUp };

struct RenameResult {
    RenameOutcome outcome = RenameOutcome::gaveUp;
    std::string path; // the free path when renamed
};

// Tries up to renameLimit candidates, each formed from the one before, in the folder of
// path, until exists says no; a path longer than localPathLimit gives up.
RenameResult automaticRename(std::string_view path,
                             const std::function<bool(const std::string&)>& exists);

} // namespace engine
