#pragma once
// Connections whose last reply has been read to its end and whose server keeps them open,
// kept between the downloads of a run: the next request to the same server (a list's next
// file, another part of a file) then goes out at once, without a new connection or TLS
// handshake. Shared by the run's downloads; every call takes the store's lock.

#include "download/http/session.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/ip_address.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace http {

class IdleConnections {
public:
    // Servers close idle connections after a few seconds (some after five): an older one
    // would most likely fail its next request.
    static constexpr std::chrono::seconds longestIdle{2};

    explicit IdleConnections(std::size_t capacity = 16) : capacity_(capacity) {}

    struct Idle {
        platform::ByteStream stream;
        platform::Endpoint reached; // whom the stream is connected to
    };

    // Keeps the stream for origin; the oldest one goes when the store is full.
    void keep(std::string origin, Idle idle);
    // The most recently kept stream for origin (to reached when given), if any is young
    // enough.
    std::optional<Idle> take(const std::string& origin,
                             const std::optional<platform::Endpoint>& reached = std::nullopt);

private:
    struct Kept {
        std::string origin;
        Idle idle;
        platform::Clock::time_point since;
    };
    void dropStale(platform::Clock::time_point now);

    std::size_t capacity_;
    std::mutex lock_;
    std::deque<Kept> kept_; // oldest first
};

// The key under which a session's connections are kept: its scheme, host and port; empty
// when they are not to be shared (through a proxy, whose passage each task opens itself).
std::string idleOriginOf(const HttpSession& session);

} // namespace http
