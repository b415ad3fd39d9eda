#pragma once
// What the test servers share: a listening socket on 127.0.0.1 or ::1 and a port the
// system picks, an accepting thread that gives each connection a thread of its own, and a
// stop that ends and joins them all. The owner calls stop() before its own members go.

#include "platform/socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

class LoopbackListener {
public:
    using Serve = std::function<void(platform::TcpSocket)>;

    explicit LoopbackListener(platform::AddressFamily family);
    ~LoopbackListener() { stop(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Starts accepting; beforeEachWait runs on the accepting thread between its waits.
    void start(Serve serve, std::function<void()> beforeEachWait = {});
    // Ends the accepting thread and waits for every connection's thread. Safe to repeat.
    void stop();
    bool stopping() const { return stop_; }

    [[nodiscard]] bool waitUntilReady(std::chrono::milliseconds limit) const;
    std::uint16_t port() const { return port_; }
    // "127.0.0.1:<port>" or "[::1]:<port>".
    std::string hostAndPort() const;

    // Stops listening, so that connecting is refused, until listenAgain.
    void closeListener() { listener_.close(); }
    void listenAgain();

    // Sends every byte, waiting while the socket is full; false on a failure or a stop.
    bool sendAll(platform::TcpSocket& socket, std::string_view bytes) const;
    // Sleeps in short steps; false when a stop came first.
    bool pause(std::chrono::milliseconds duration) const;

private:
    void acceptLoop();

    platform::SocketLibrary library_;
    platform::IpAddress host_;
    platform::TcpSocket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    Serve serve_;
    std::function<void()> beforeEachWait_;
    std::mutex lock_;
    std::vector<std::thread> connectionThreads_;
    std::thread acceptThread_;
};

} // namespace testsupport
