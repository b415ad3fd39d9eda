// Opening the TCP connection of a request: the name lookup and the connection attempts.

#include "download/http/exchange_impl.h"

#include <algorithm>

namespace http {

namespace {

using platform::Endpoint;
using platform::TcpSocket;
using platform::WaitResult;

struct Resolution {
    std::vector<Endpoint> candidates;
    ExchangeResult failure = ExchangeResult::success;
};

Resolution resolvePeer(const Peer& peer, ExchangeObserver& observer) {
    if (std::optional<platform::IpAddress> literal = platform::parseIpAddress(peer.name))
        return {{Endpoint{*literal, peer.port}}};
    observer.log(fillText(peer.isProxy ? text::lookingUpProxy : text::lookingUpHost, {peer.name}),
                 LogLevel::progress);
    platform::LookupResult lookup = platform::lookupHost(peer.name);
    if (lookup.failure != platform::LookupFailure::none) {
        observer.log(
            fillText(peer.isProxy ? text::proxyLookupFailed : text::hostLookupFailed, {peer.name}),
            LogLevel::error);
        bool unknown = lookup.failure == platform::LookupFailure::nameUnknown;
        return {{}, unknown ? ExchangeResult::permanent : ExchangeResult::retryable};
    }
    Resolution resolution;
    for (const platform::IpAddress& address : lookup.addresses)
        resolution.candidates.push_back(Endpoint{address, peer.port});
    return resolution;
}

} // namespace

// Connects without blocking, one wait step at a time, at most connectTimeout in all.
ExchangeResult connectTo(const Endpoint& peer, bool isFirst, const ExchangeSettings& settings,
                         ExchangeObserver& observer, TcpSocket& socket) {
    std::string host = platform::hostForPort(peer.address);
    std::string port = std::to_string(peer.port);
    socket = TcpSocket::open(peer.address.family);
    platform::ConnectStart start =
        socket.valid() ? socket.startConnect(peer) : platform::ConnectStart::failed;
    long steps = std::max<long>(1, static_cast<long>(settings.connectTimeout / settings.waitStep));
    for (long step = 0; start == platform::ConnectStart::inProgress; ++step) {
        if (observer.stopRequested())
            return ExchangeResult::retryable;
        if (step == steps) {
            observer.log(fillText(text::connectTimedOut, {host, port}), LogLevel::error);
            return ExchangeResult::retryable;
        }
        WaitResult wait = socket.waitConnected(settings.waitStep);
        if (wait == WaitResult::ready)
            start = platform::ConnectStart::connected;
        else if (wait == WaitResult::failed)
            start = platform::ConnectStart::failed;
    }
    if (start == platform::ConnectStart::failed) {
        observer.log(fillText(text::connectFailed, {host, port}), LogLevel::error);
        return ExchangeResult::retryable;
    }
    observer.log(fillText(isFirst ? text::connected : text::rangeConnected, {host, port}),
                 LogLevel::progress);
    return ExchangeResult::success;
}

ExchangeResult connectToFirstReachable(const std::vector<Endpoint>& candidates, bool toProxy,
                                       const ExchangeSettings& settings,
                                       ExchangeObserver& observer, TcpSocket& socket,
                                       Endpoint& reached) {
    for (const Endpoint& candidate : candidates) {
        if (observer.stopRequested())
            return ExchangeResult::retryable;
        observer.log(fillText(toProxy ? text::connectingToProxy : text::connecting,
                              {platform::hostForPort(candidate.address),
                               std::to_string(candidate.port)}),
                     LogLevel::progress);
        if (connectTo(candidate, true, settings, observer, socket) == ExchangeResult::success) {
            reached = candidate;
            return ExchangeResult::success;
        }
        socket.close();
    }
    return ExchangeResult::retryable;
}

ExchangeResult openConnection(const Peer& peer, const ExchangeSettings& settings,
                              ExchangeObserver& observer, TcpSocket& socket, Endpoint& reached) {
    Resolution resolution = resolvePeer(peer, observer);
    if (resolution.failure != ExchangeResult::success)
        return resolution.failure;
    return connectToFirstReachable(resolution.candidates, peer.isProxy, settings, observer,
                                   socket, reached);
}

} // namespace http
