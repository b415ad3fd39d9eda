/*
 * Runs a loopback listening socket with one accepting thread and gives each accepted connection to
 * the serve callback on a thread of its own. The accepting thread polls in short steps, so a stop
 * flag is noticed quickly. stop sets that flag, joins the accepting thread first so no new
 * connection threads can appear, and then joins the connection threads. sendAll and pause give
 * connection code loops that also end early once a stop has begun.
 */
#include "support/loopback_listener.h"

#include "platform/clock.h"

#include <algorithm>

namespace testsupport {

namespace {

using namespace std::chrono_literals;
using platform::Clock;
using platform::TcpSocket;
using platform::WaitResult;

// The longest any loop here waits before it checks the stop flag again.
constexpr auto step = 10ms;
constexpr int backlog = 64;

} // namespace

LoopbackListener::LoopbackListener(platform::AddressFamily family)
    : host_(family == platform::AddressFamily::ipv6 ? platform::IpAddress::ipv6Loopback()
                                                    : platform::IpAddress::ipv4Loopback()) {
    listener_ = TcpSocket::open(family);
    // A failed open or listen leaves port_ at 0, which waitUntilReady then reports as not ready.
    if (listener_.valid() && listener_.listenOn({host_, 0}, backlog))
        port_ = listener_.localPort();
}

void LoopbackListener::start(Serve serve, std::function<void()> beforeEachWait) {
    serve_ = std::move(serve);
    beforeEachWait_ = std::move(beforeEachWait);
    // The thread captures this, so the listener must outlive it; stop, which the destructor also
    // calls, joins it.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void LoopbackListener::stop() {
    stop_ = true;
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        // The joins run outside the lock; the accepting thread has already ended, so nothing is
        // added to the list meanwhile.
        threads.swap(connectionThreads_);
    }
    for (std::thread& thread : threads)
        thread.join();
}

bool LoopbackListener::waitUntilReady(std::chrono::milliseconds limit) const {
    auto deadline = Clock::now() + limit;
    while (!ready_ && Clock::now() < deadline)
        platform::sleepFor(1ms);
    return ready_ && port_ != 0;
}

std::string LoopbackListener::hostAndPort() const {
    return platform::endpointText({host_, port_});
}

void LoopbackListener::listenAgain() {
    listener_ = TcpSocket::open(host_.family);
    // Rebinding to port_ rather than 0 keeps the address clients already use; if listening fails
    // the socket is closed again, so connections stay refused.
    if (!listener_.valid() || !listener_.listenOn({host_, port_}, backlog))
        listener_.close();
}

void LoopbackListener::acceptLoop() {
    ready_ = true;
    while (!stop_) {
        if (beforeEachWait_)
            beforeEachWait_();
        if (listener_.waitReadable(step) != WaitResult::ready)
            continue;
        TcpSocket socket = listener_.accept();
        if (!socket.valid())
            continue;
        std::lock_guard guard(lock_);
        connectionThreads_.emplace_back(
            [this, s = std::move(socket)]() mutable { serve_(std::move(s)); });
    }
}

bool LoopbackListener::sendAll(TcpSocket& socket, std::string_view bytes) const {
    while (!bytes.empty()) {
        if (stop_)
            return false;
        platform::IoResult result =
            socket.send(bytes.data(), std::min<std::size_t>(bytes.size(), 65536));
        if (result.bytes > 0)
            bytes.remove_prefix(static_cast<std::size_t>(result.bytes));
        else if (!result.wouldBlock())
            return false;
        else
            socket.waitWritable(step);
    }
    return true;
}

bool LoopbackListener::pause(std::chrono::milliseconds duration) const {
    auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline) {
        if (stop_)
            return false;
        // Sleeps the smaller of one step and the time left, so a 25 ms pause sleeps 10, then 10,
        // then about 5 ms.
        platform::sleepFor(std::min<std::chrono::milliseconds>(
            step, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())));
    }
    return !stop_;
}

} // namespace testsupport
