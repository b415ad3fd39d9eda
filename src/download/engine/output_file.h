#pragma once
// The task's output file: created new at its full size, written by copies into the mapped
// view at disjoint positions, closed by the task thread once no connection writes.

#include "platform/file_map.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class OutputFile {
public:
    enum class State { notCreated, open, failed, closed };

    // Fails when a file of that path exists, the folder is missing or not writable, the disk
    // has no room, or the size cannot be mapped.
    [[nodiscard]] bool create(const std::string &path, std::int64_t size);

    // Copies bytes to position; fails unless the view is open and the bytes fit the file.
    [[nodiscard]] bool write(std::int64_t position, std::string_view bytes);

    void close();
    State state() const { return state_; }

private:
    platform::MappedFile mapped_;
    std::atomic<State> state_{State::notCreated};
};

} // namespace engine
