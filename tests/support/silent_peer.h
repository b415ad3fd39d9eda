#pragma once
// An address on the loopback that lets connects hang, as a host behind a firewall that
// drops packets does: its listener's queue holds one connection that is never taken, and
// the system drops every further connection request while the queue is full. No network
// outside the machine is needed.

#include "platform/socket.h"

#include <cstdint>

namespace testsupport {

class SilentPeer {
public:
    // Listens on the family's loopback address at port (0: one the system picks).
    SilentPeer(platform::AddressFamily family, std::uint16_t port = 0);

    // Whether a connect to it is still unanswered after a short wait; false where the
    // system refuses or answers instead (then a test of a silent address cannot run).
    [[nodiscard]] bool silent();
    platform::Endpoint endpoint() const { return endpoint_; }

private:
    platform::SocketLibrary library_;
    platform::Endpoint endpoint_;
    platform::TcpSocket listener_;
    platform::TcpSocket filler_; // the connection that fills the queue
};

} // namespace testsupport
