#include "download/engine/output_file.h"

#include <cstring>

namespace engine {

bool OutputFile::create(const std::string &path, std::int64_t size) {
    mapped_ = platform::MappedFile::createNew(path, size);
    state_ = mapped_.isOpen() ? State::open : State::failed;
    return mapped_.isOpen();
}

bool OutputFile::write(std::int64_t position, std::string_view bytes) {
    if (state_ != State::open || position < 0 ||
        position + static_cast<std::int64_t>(bytes.size()) > mapped_.size())
        return false;
    if (!bytes.empty())
        std::memcpy(mapped_.data() + position, bytes.data(), bytes.size());
    return true;
}

void OutputFile::close() {
    if (state_ == State::open)
        state_ = State::closed;
    mapped_.close();
}

} // namespace engine
