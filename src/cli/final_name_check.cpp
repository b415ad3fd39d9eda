#include "cli/final_name_check.h"

#include <climits>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::string_view extension = ".mp4";

// The longest file name the folder's file system takes; the common limit when it will not say.
std::size_t longestNameIn(const std::string& folder) {
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

} // namespace

FinalNameFault finalNameFault(const std::string& folder, const std::string& name) {
    if (name.find('/') != std::string::npos)
        return FinalNameFault::separator;
    const std::size_t nameBytes = name.size() + extension.size();
    // The path must also fit the calls that move the file: folder, '/', name, NUL.
    if (nameBytes > longestNameIn(folder) || folder.size() + 1 + nameBytes + 1 > PATH_MAX)
        return FinalNameFault::tooLong;
    return FinalNameFault::none;
}
