#include "download/engine/output_file.h"

#include <algorithm>
#include <cstring>

namespace engine {

bool OutputFile::create(const std::string& path, std::int64_t size) {
    mapped_ = platform::MappedFile::createNew(path, size);
    state_ = mapped_.isOpen() ? State::open : State::failed;
    std::size_t chunks = static_cast<std::size_t>((size + chunkSize - 1) / chunkSize);
    touched_ = std::make_unique<std::atomic<bool>[]>(chunks);
    written_ = std::make_unique<std::atomic<std::int64_t>[]>(chunks);
    return mapped_.isOpen();
}

bool OutputFile::write(std::int64_t position, std::string_view bytes) {
    if (state_ != State::open || position < 0 ||
        position + static_cast<std::int64_t>(bytes.size()) > mapped_.size())
        return false;
    if (bytes.empty())
        return true;
    auto length = static_cast<std::int64_t>(bytes.size());
    beforeWriting(position, length);
    std::memcpy(mapped_.data() + position, bytes.data(), bytes.size());
    afterWriting(position, length);
    return true;
}

void OutputFile::beforeWriting(std::int64_t position, std::int64_t length) {
    for (std::int64_t chunk = position / chunkSize; chunk * chunkSize < position + length; ++chunk)
        if (!touched_[chunk].load(std::memory_order_relaxed) && !touched_[chunk].exchange(true))
            mapped_.prepareForWriting(chunk * chunkSize, chunkSize);
}

void OutputFile::afterWriting(std::int64_t position, std::int64_t length) {
    for (std::int64_t chunk = position / chunkSize; chunk * chunkSize < position + length;
         ++chunk) {
        std::int64_t start = std::max(position, chunk * chunkSize);
        std::int64_t end = std::min({position + length, (chunk + 1) * chunkSize, mapped_.size()});
        std::int64_t chunkEnd = std::min((chunk + 1) * chunkSize, mapped_.size());
        if (written_[chunk].fetch_add(end - start) + (end - start) == chunkEnd - chunk * chunkSize)
            mapped_.releaseWritten(chunk * chunkSize, chunkEnd - chunk * chunkSize);
    }
}

void OutputFile::close() {
    if (state_ == State::open)
        state_ = State::closed;
    mapped_.close();
}

} // namespace engine
