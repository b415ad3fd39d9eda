#pragma once
// Whether -o NAME can become DIR/NAME.mp4, checked before the first request: a name the
// file system refuses must not cost a whole download.

#include <string>

enum class FinalNameFault {
    none,
    separator, // NAME holds a '/': it would name a file in another folder
    tooLong,   // NAME.mp4 is longer than the folder's file system allows
};

[[nodiscard]] FinalNameFault finalNameFault(const std::string& folder, const std::string& name);
