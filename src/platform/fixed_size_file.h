#pragma once
// A file created new at its final size, its blocks reserved at once, then written at
// disjoint positions by several threads. Where the data goes on its way (straight writes
// on one system, a whole-file mapping on the other) stays behind this interface.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class FixedSizeFile {
public:
    FixedSizeFile();
    ~FixedSizeFile();
    FixedSizeFile(FixedSizeFile&& other) noexcept;
    FixedSizeFile& operator=(FixedSizeFile&& other) noexcept;
    FixedSizeFile(const FixedSizeFile&) = delete;
    FixedSizeFile& operator=(const FixedSizeFile&) = delete;

    // Fails when a file of that path exists, the folder is missing or not writable, or the
    // disk has no room for size bytes. A file this call created and could not bring to
    // size is removed again. Returns a closed object on failure.
    static FixedSizeFile create(const std::string& path, std::int64_t size);

    // Opens the existing regular file of that path (never through a link, and only one
    // that this user owns and that has no other name) to go on writing it. Without resize it fails unless the file has size bytes; with resize it is brought
    // to size, its blocks reserved. Fails where partial files are not continued (Windows).
    static FixedSizeFile openExisting(const std::string& path, std::int64_t size, bool resize);

    bool isOpen() const { return state_ != nullptr; }
    std::int64_t size() const;

    // Writes bytes at position; the caller keeps within the file. Safe from several threads
    // at once when their positions do not overlap.
    [[nodiscard]] bool writeAt(std::int64_t position, std::string_view bytes);

    // Makes every byte written before the call durable, so that it survives a power cut
    // (the data and what is needed to read it back); may take a while. Safe beside writes.
    [[nodiscard]] bool flush();

    // Lets go of the file; safe to call more than once.
    void close();

    // Where the file is mapped, its written memory is dropped a chunk at a time.
    static constexpr std::int64_t chunkSize = 1 << 20;

private:
    struct State; // the system's handles
    std::unique_ptr<State> state_;
};

} // namespace platform
