/*
 * Makes a loopback listener whose one queue place is taken by a connection of its own, so that
 * later connects to it go unanswered, and silent() probes whether the system really behaves so.
 * When listening or the filling connect fails, the listener is closed, and silent() then reports
 * false.
 */
#include "support/silent_peer.h"

#include <chrono>

namespace testsupport {

namespace {

using namespace std::chrono_literals;
using platform::TcpSocket;
using platform::WaitResult;

platform::IpAddress loopback(platform::AddressFamily family) {
    return family == platform::AddressFamily::ipv6 ? platform::IpAddress::ipv6Loopback()
                                                   : platform::IpAddress::ipv4Loopback();
}

} // namespace

SilentPeer::SilentPeer(platform::AddressFamily family, std::uint16_t port)
    : endpoint_{loopback(family), port} {
    listener_ = TcpSocket::open(family);
    // A backlog of 0 still queues one connection; the filler takes that place.
    if (!listener_.valid() || !listener_.listenOn(endpoint_, 0)) {
        listener_.close();
        return;
    }
    // With port 0 the system picked one, and the filler and every later probe must aim at that
    // real port.
    endpoint_.port = listener_.localPort();
    filler_ = TcpSocket::open(family);
    if (filler_.valid() && filler_.startConnect(endpoint_) != platform::ConnectStart::failed &&
        filler_.waitConnected(2000ms) == WaitResult::ready)
        return;
    listener_.close();
}

bool SilentPeer::silent() {
    if (!listener_.valid())
        return false;
    TcpSocket probe = TcpSocket::open(endpoint_.address.family);
    platform::ConnectStart start =
        probe.valid() ? probe.startConnect(endpoint_) : platform::ConnectStart::failed;
    // Only a connect still in progress that times out after 300 ms counts as silent; one that
    // connects or is refused means the system answers.
    return start == platform::ConnectStart::inProgress &&
           probe.waitConnected(300ms) == WaitResult::timedOut;
}

} // namespace testsupport
