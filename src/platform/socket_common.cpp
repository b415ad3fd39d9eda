#include "platform/socket.h"
#include "platform/socket_error.h"

#include <charconv>

namespace platform {

bool IoResult::wouldBlock() const {
    return error == socket_error::wouldBlock;
}

std::string dottedText(std::uint32_t address) {
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::uint32_t> parseDottedAddress(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        if (digits < 1 || digits > 3)
            return std::nullopt;
        unsigned value = 0;
        std::from_chars(text.data(), text.data() + digits, value);
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(other.handle_), lastError_(other.lastError_) {
    other.handle_ = invalidHandle;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        lastError_ = other.lastError_;
        other.handle_ = invalidHandle;
    }
    return *this;
}

bool TcpSocket::valid() const {
    return handle_ != invalidHandle;
}

WaitResult TcpSocket::waitReadable(std::chrono::milliseconds step) {
    return waitFor(false, step);
}

WaitResult TcpSocket::waitWritable(std::chrono::milliseconds step) {
    return waitFor(true, step);
}

} // namespace platform
