#include "platform/fixed_size_file.h"

#include "platform/file_map.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

// The whole file is mapped; received data is copied into the view. Each chunk's pages are
// dropped from the working set once all of its bytes are written, so that the process
// stays small while a large file arrives.
struct FixedSizeFile::State {
    MappedFile mapped;
    std::unique_ptr<std::atomic<std::int64_t>[]> written; // bytes written per chunk

    void afterWriting(std::int64_t position, std::int64_t length);
};

void FixedSizeFile::State::afterWriting(std::int64_t position, std::int64_t length) {
    const std::int64_t size = mapped.size();
    for (std::int64_t chunk = position / chunkSize; chunk * chunkSize < position + length;
         ++chunk) {
        std::int64_t chunkStart = chunk * chunkSize;
        std::int64_t chunkEnd = std::min(chunkStart + chunkSize, size);
        std::int64_t start = std::max(position, chunkStart);
        std::int64_t end = std::min(position + length, chunkEnd);
        if (written[chunk].fetch_add(end - start) + (end - start) == chunkEnd - chunkStart)
            mapped.releaseWritten(chunkStart, chunkEnd - chunkStart);
    }
}

FixedSizeFile::FixedSizeFile() = default;
FixedSizeFile::~FixedSizeFile() = default;
FixedSizeFile::FixedSizeFile(FixedSizeFile&& other) noexcept = default;
FixedSizeFile& FixedSizeFile::operator=(FixedSizeFile&& other) noexcept = default;

FixedSizeFile FixedSizeFile::create(const std::string& path, std::int64_t size) {
    FixedSizeFile file;
    auto state = std::make_unique<State>();
    state->mapped = MappedFile::createNew(path, size);
    if (!state->mapped.isOpen())
        return file;
    auto chunks = static_cast<std::size_t>((size + chunkSize - 1) / chunkSize);
    state->written = std::make_unique<std::atomic<std::int64_t>[]>(chunks);
    file.state_ = std::move(state);
    return file;
}

// The window never continues a partial file.
FixedSizeFile FixedSizeFile::openExisting(const std::string&, std::int64_t, bool) {
    return FixedSizeFile();
}

std::int64_t FixedSizeFile::size() const {
    return state_ ? state_->mapped.size() : 0;
}

bool FixedSizeFile::writeAt(std::int64_t position, std::string_view bytes) {
    if (!state_)
        return false;
    if (bytes.empty())
        return true;
    std::memcpy(state_->mapped.data() + position, bytes.data(), bytes.size());
    state_->afterWriting(position, static_cast<std::int64_t>(bytes.size()));
    return true;
}

// The window keeps no record that would rely on it; the view's pages go to the disk.
bool FixedSizeFile::flush() {
    if (!state_)
        return false;
    return state_->mapped.size() == 0 ||
           FlushViewOfFile(state_->mapped.data(), static_cast<SIZE_T>(state_->mapped.size())) != 0;
}

void FixedSizeFile::close() {
    state_.reset();
}

} // namespace platform
