#pragma once
// How many bytes a connection asks for in one read cycle.

#include "download/engine/engine_constants.h"

#include <cstddef>
#include <cstdint>

namespace engine {

// B: the connection's speed share when a limit is set, otherwise receiveBlockSize; kept
// within 1 and the data buffer's size so that a cycle always asks for something.
std::size_t cycleBlockSize(std::int32_t speedLimit, std::int32_t speedShare,
                           std::int32_t receiveBlockSize, std::int32_t bufferSize = dataBufferSize);

// A: in the first cycle after a request, B less the bytes already waiting when fewer than B
// wait, else B; later, B. Never more than the room left in the data buffer or the bytes the
// entry still misses beyond those waiting.
std::size_t cycleRequest(bool firstAfterRequest, std::size_t block, std::size_t waiting,
                         std::int64_t stillMissing, std::size_t bufferSize = dataBufferSize);

} // namespace engine
