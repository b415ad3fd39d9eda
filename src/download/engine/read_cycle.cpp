/*
 * Sizes one read cycle: first the block B from the limit or the block setting, then the bytes A
 * that fit the buffer and the entry.
 */
#include "download/engine/read_cycle.h"

#include <algorithm>

namespace engine {

std::size_t cycleBlockSize(std::int32_t speedLimit, std::int32_t speedShare,
                           std::int32_t receiveBlockSize, std::int32_t bufferSize) {
    // With no limit (0 or less) the share is ignored; any value is clamped to 1..bufferSize, so a
    // zero share still reads one byte.
    std::int32_t block = speedLimit > 0 ? speedShare : receiveBlockSize;
    return static_cast<std::size_t>(std::clamp(block, 1, std::max(bufferSize, 1)));
}

std::size_t cycleRequest(bool firstAfterRequest, std::size_t block, std::size_t waiting,
                         std::int64_t stillMissing, std::size_t bufferSize) {
    std::size_t room = waiting < bufferSize ? bufferSize - waiting : 0;
    std::size_t request = block;
    // Example: block 1000, 300 waiting, first cycle: asks 700; buffer 4096 leaves room 3796; 500
    // still missing cuts it to 500.
    if (firstAfterRequest && waiting < block)
        request = block - waiting;
    request = std::min(request, room);
    if (stillMissing < static_cast<std::int64_t>(request))
        request = stillMissing > 0 ? static_cast<std::size_t>(stillMissing) : 0;
    return request;
}

} // namespace engine
