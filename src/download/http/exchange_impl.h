#pragma once
// The steps the requests share: whom to contact and how, sending a request and reading a
// reply header over the stream.

#include "download/http/exchange.h"
#include "download/http/reply.h"

#include <string>

namespace http {

// Whom a first request contacts: the host of the address, or the proxy.
struct Peer {
    std::string name;
    std::uint16_t port = 0;
    bool isProxy = false;
};

// Looks the peer's name up (an IP address needs no lookup) and connects to its addresses
// in turn. A name that does not exist is permanent; any other failure retryable.
ExchangeResult openConnection(const Peer& peer, const ExchangeSettings& settings,
                              ExchangeObserver& observer, platform::TcpSocket& socket,
                              platform::Endpoint& reached);

// Connects to one address, logging the start as the first request (which names a proxy)
// or a range request does.
ExchangeResult connectTo(const platform::Endpoint& peer, bool isFirst,
                         const ExchangeSettings& settings, ExchangeObserver& observer,
                         platform::TcpSocket& socket);

// Waits for room to send (without limit when sendTimeout is 0), then sends the request.
ExchangeResult sendRequest(platform::ByteStream& stream, const std::string& request,
                           const ExchangeSettings& settings, ExchangeObserver& observer);

// Reads until the reply header is complete; body receives the bytes that came after it.
ExchangeResult readReplyHeader(platform::ByteStream& stream, const ExchangeSettings& settings,
                               ExchangeObserver& observer, Reply& reply, std::string& body);

// Hands the failure to the observer and ends in result.
ExchangeResult fail(ExchangeObserver& observer, Failure failure, ExchangeResult result);
ExchangeResult failFatally(ExchangeObserver& observer, Failure failure);
// failFatally, and the failure is what the user is told: no later try could pass.
ExchangeResult failForGood(ExchangeObserver& observer, Failure failure);

} // namespace http
