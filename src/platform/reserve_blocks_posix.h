#pragma once
// Brings a new file to its size with its blocks reserved at once, so that a full disk fails
// there instead of in the middle of the transfer (or, for a mapped file, killing the
// process with a bus error when a page is first written). File systems that cannot reserve
// get the size alone.

#include <cstdint>

namespace platform {

[[nodiscard]] bool reserveBlocks(int fd, std::int64_t size);

} // namespace platform
