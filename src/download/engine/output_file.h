#pragma once
// The task's output file: created new at its full size, written by copies into the mapped
// view at disjoint positions, closed by the task thread once no connection writes.

#include "platform/file_map.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class OutputFile {
public:
    enum class State { notCreated, open, failed, closed };

    // Fails when a file of that path exists, the folder is missing or not writable, the disk
    // has no room, or the size cannot be mapped.
    [[nodiscard]] bool create(const std::string& path, std::int64_t size);

    // Copies bytes to position; fails unless the view is open and the bytes fit the file.
    [[nodiscard]] bool write(std::int64_t position, std::string_view bytes);

    void close();
    State state() const { return state_; }

    // The view is handled in chunks: a chunk's pages are made ready when it is first
    // written, and dropped from memory once all of its bytes are written.
    static constexpr std::int64_t chunkSize = 1 << 20;

private:
    void beforeWriting(std::int64_t position, std::int64_t length);
    void afterWriting(std::int64_t position, std::int64_t length);

    platform::MappedFile mapped_;
    std::atomic<State> state_{State::notCreated};
    std::unique_ptr<std::atomic<bool>[]> touched_;
    std::unique_ptr<std::atomic<std::int64_t>[]> written_;
};

} // namespace engine
