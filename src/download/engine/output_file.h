#pragma once
// The task's output file: created new at its full size, written at disjoint positions by
// the connections, closed by the task thread once no connection writes.

#include "platform/fixed_size_file.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace engine {

class OutputFile {
public:
    enum class State { notCreated, open, failed, closed };

    // Fails when a file of that path exists, the folder is missing or not writable, or the
    // disk has no room; no file is then left behind by this call.
    [[nodiscard]] bool create(const std::string& path, std::int64_t size);

    // Opens the partial file of path to go on with it: it must have size bytes already,
    // unless restart, which brings it to size for a download from its first byte.
    [[nodiscard]] bool openPartial(const std::string& path, std::int64_t size, bool restart);

    // Writes bytes at position; fails unless the file is open and the bytes fit it.
    [[nodiscard]] bool write(std::int64_t position, std::string_view bytes);

    // Makes the bytes written so far durable; fails unless the file is open.
    [[nodiscard]] bool flush();

    void close();
    State state() const { return state_; }

    // Where the file is mapped, its memory is handled in chunks of this size.
    static constexpr std::int64_t chunkSize = platform::FixedSizeFile::chunkSize;

private:
    platform::FixedSizeFile file_;
    // The system writes into one file one call at a time, and its waiters spin on the CPU
    // meanwhile; here they sleep instead.
    std::mutex writeLock_;
    std::int64_t size_ = 0;
    std::atomic<State> state_{State::notCreated};
};

} // namespace engine
