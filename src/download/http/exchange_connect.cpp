// Opening the TCP connection of a request: the name lookup and the connection attempts.

#include "download/http/attempt_order.h"
#include "download/http/exchange_impl.h"
#include "platform/clock.h"

#include <algorithm>
#include <optional>

namespace http {

namespace {

using platform::Clock;
using platform::Endpoint;
using platform::TcpSocket;
using platform::WaitResult;

// Filled only when the name resolved; failure stays success then, so openConnection can tell the
// two outcomes apart by failure alone.
struct Resolution {
    std::vector<Endpoint> candidates;
    ExchangeResult failure = ExchangeResult::success;
};

// An IP literal yields its one endpoint without logging or lookup. Otherwise the name goes to
// settings.lookupHost when set, else to the system resolver. On a lookup failure the observer
// hears of it before the result returns.
Resolution resolvePeer(const Peer& peer, const ExchangeSettings& settings,
                       ExchangeObserver& observer) {
    if (std::optional<platform::IpAddress> literal = platform::parseIpAddress(peer.name))
        return {{Endpoint{*literal, peer.port}}};
    observer.log(fillText(peer.isProxy ? text::lookingUpProxy : text::lookingUpHost, {peer.name}),
                 LogLevel::progress);
    platform::LookupResult lookup =
        settings.lookupHost ? settings.lookupHost(peer.name) : platform::lookupHost(peer.name);
    if (lookup.failure != platform::LookupFailure::none) {
        // The failure carries port 0 and the looked-up name, and its kind says whether the proxy
        // or the host was being looked up.
        observer.failed(
            {peer.isProxy ? FailureKind::proxyLookupFailed : FailureKind::hostLookupFailed, 0,
             peer.name});
        // Only a name the resolver calls unknown is permanent; any other lookup failure may pass
        // on a later try.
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
    // The number of waitStep waits that fit in connectTimeout, at least one. With 20000 ms and 10
    // ms that is 2000 waits; with a 5 ms timeout and a 10 ms step, 0 becomes 1.
    long steps = std::max<long>(1, static_cast<long>(settings.connectTimeout / settings.waitStep));
    // The loop runs only while the connect is pending; a connection made at once skips it. Stop is
    // checked before the timeout, so a stop is never reported as a timeout.
    for (long step = 0; start == platform::ConnectStart::inProgress; ++step) {
        if (observer.stopRequested())
            return ExchangeResult::stopped;
        if (step == steps)
            return fail(observer, {FailureKind::connectTimedOut, peer.port, host},
                        ExchangeResult::retryable);
        // A timed-out wait leaves start as inProgress, and the loop takes another step.
        WaitResult wait = socket.waitConnected(settings.waitStep);
        if (wait == WaitResult::ready)
            start = platform::ConnectStart::connected;
        else if (wait == WaitResult::failed)
            start = platform::ConnectStart::failed;
    }
    // Also reached when the socket could not be opened, since start was then set to failed without
    // trying.
    if (start == platform::ConnectStart::failed)
        return fail(observer, {FailureKind::connectFailed, peer.port, host},
                    ExchangeResult::retryable);
    observer.log(fillText(isFirst ? text::connected : text::rangeConnected, {host, port}),
                 LogLevel::progress);
    return ExchangeResult::success;
}

namespace {

// The most attempts that run side by side; a name with more addresses waits for one to end.
constexpr std::size_t attemptsAtOnce = 8;

// deadline is set only when an attempt is left pending; an attempt that connects or fails at once
// never joins the running list.
struct Attempt {
    Endpoint endpoint;
    TcpSocket socket;
    Clock::time_point deadline;
};

void logEndpoint(ExchangeObserver& observer, std::string_view pattern, const Endpoint& endpoint,
                 LogLevel level) {
    observer.log(
        fillText(pattern, {platform::hostForPort(endpoint.address), std::to_string(endpoint.port)}),
        level);
}

void failEndpoint(ExchangeObserver& observer, FailureKind kind, const Endpoint& endpoint) {
    observer.failed({kind, endpoint.port, platform::hostForPort(endpoint.address)});
}

// The attempts to reach the addresses of one name (RFC 8305): each starts when the one
// before it has run alone for the attempt delay, or has failed; the first to connect wins.
class AddressRace {
public:
    // The candidates are tried in the order attemptOrder gives. The settings and observer are held
    // by reference, so both must outlive the race.
    AddressRace(const std::vector<Endpoint>& candidates, bool toProxy,
                const ExchangeSettings& settings, ExchangeObserver& observer)
        : order_(attemptOrder(candidates)), toProxy_(toProxy), settings_(settings),
          observer_(observer) {}

    // Each turn checks for a stop, starts the next address if it may, waits up to one waitStep for
    // any socket, then polls them all. Every failed attempt has already been reported when the
    // race ends in retryable, and so has none when there were no candidates.
    ExchangeResult run(TcpSocket& socket, Endpoint& reached) {
        for (;;) {
            if (observer_.stopRequested())
                return ExchangeResult::stopped;
            if (mayStartNext() && startNext())
                break;
            if (running_.empty()) {
                if (next_ == order_.size())
                    return ExchangeResult::retryable;
                // Nothing is running, so the next candidate may start on the next turn without
                // waiting for nextStart_.
                continue;
            }
            // The wait's result is not used: collectFinished polls each socket itself.
            platform::waitForAnyConnect(runningSockets(), settings_.waitStep);
            if (collectFinished())
                break;
        }
        // Both breaks above come after winner_ was set, so it holds the connected attempt here.
        logEndpoint(observer_, text::connected, winner_->endpoint, LogLevel::progress);
        socket = std::move(winner_->socket);
        reached = winner_->endpoint;
        return ExchangeResult::success;
    }

private:
    // A new attempt needs a candidate left and fewer than eight running. It also needs either no
    // attempt running or nextStart_ passed: with two attempts running and nextStart_ still ahead,
    // the race only waits.
    bool mayStartNext() const {
        return next_ < order_.size() && running_.size() < attemptsAtOnce &&
               (running_.empty() || Clock::now() >= nextStart_);
    }

    // Starts the next address; true when it connected at once.
    bool startNext() {
        // next_ advances before the connect starts, so an address that fails is never tried again
        // in this race.
        Attempt attempt{order_[next_++], {}, {}};
        logEndpoint(observer_, toProxy_ ? text::connectingToProxy : text::connecting,
                    attempt.endpoint, LogLevel::progress);
        attempt.socket = TcpSocket::open(attempt.endpoint.address.family);
        platform::ConnectStart start = attempt.socket.valid()
                                           ? attempt.socket.startConnect(attempt.endpoint)
                                           : platform::ConnectStart::failed;
        const Clock::time_point now = Clock::now();
        if (start == platform::ConnectStart::connected) {
            winner_ = std::move(attempt);
            return true;
        }
        if (start == platform::ConnectStart::failed) {
            failEndpoint(observer_, FailureKind::connectFailed, attempt.endpoint);
            // A failed start does not hold the next address back by attemptDelay.
            nextStart_ = now;
            return false;
        }
        // An attempt started at t ends as timed out at t + connectTimeout. The next may start at t
        // + attemptDelay (250 ms by default), or sooner if an attempt fails first.
        attempt.deadline = now + settings_.connectTimeout;
        nextStart_ = now + settings_.attemptDelay;
        running_.push_back(std::move(attempt));
        return false;
    }

    // The pointers point into running_ and are rebuilt on each turn, since erasing or adding an
    // attempt may move the others.
    std::vector<const TcpSocket*> runningSockets() const {
        std::vector<const TcpSocket*> sockets;
        for (const Attempt& attempt : running_)
            sockets.push_back(&attempt.socket);
        return sockets;
    }

    // Looks at every running attempt once: a failed or timed-out one ends (and lets the
    // next start at once); true when one has connected.
    bool collectFinished() {
        // One time is taken for the whole pass, so every deadline is compared against the same
        // instant.
        const Clock::time_point now = Clock::now();
        for (auto attempt = running_.begin(); attempt != running_.end();) {
            // A zero wait only polls; the waiting itself was done in waitForAnyConnect.
            WaitResult wait = attempt->socket.waitConnected(std::chrono::milliseconds(0));
            if (wait == WaitResult::ready) {
                winner_ = std::move(*attempt);
                return true;
            }
            if (wait == WaitResult::timedOut && now < attempt->deadline) {
                ++attempt;
                continue;
            }
            // A socket still pending past its deadline is reported as timed out; one that failed
            // is reported as a failed connect.
            failEndpoint(observer_,
                         wait == WaitResult::failed ? FailureKind::connectFailed
                                                    : FailureKind::connectTimedOut,
                         attempt->endpoint);
            // erase returns the iterator to the following attempt, so the loop goes on without
            // skipping one. Setting nextStart_ to now lets the next address start at once.
            attempt = running_.erase(attempt);
            nextStart_ = now;
        }
        return false;
    }

    std::vector<Endpoint> order_;
    bool toProxy_;
    const ExchangeSettings& settings_;
    ExchangeObserver& observer_;
    std::size_t next_ = 0;
    std::vector<Attempt> running_;
    Clock::time_point nextStart_;
    std::optional<Attempt> winner_;
};

} // namespace

// No candidates at all goes to the race, which ends in retryable at once.
ExchangeResult connectToFirstReachable(const std::vector<Endpoint>& candidates, bool toProxy,
                                       const ExchangeSettings& settings, ExchangeObserver& observer,
                                       TcpSocket& socket, Endpoint& reached) {
    // One address goes the way of the range requests, wait step by wait step.
    if (candidates.size() == 1) {
        if (observer.stopRequested())
            return ExchangeResult::stopped;
        logEndpoint(observer, toProxy ? text::connectingToProxy : text::connecting,
                    candidates.front(), LogLevel::progress);
        // isFirst is true, so the log says connected in the first request's wording.
        ExchangeResult result = connectTo(candidates.front(), true, settings, observer, socket);
        if (result != ExchangeResult::success) {
            socket.close();
            // Failures other than a stop are all retryable here. The socket is closed so that the
            // caller is not left with a half-open one.
            return result == ExchangeResult::stopped ? result : ExchangeResult::retryable;
        }
        reached = candidates.front();
        return ExchangeResult::success;
    }
    return AddressRace(candidates, toProxy, settings, observer).run(socket, reached);
}

// The peer's isProxy flag chooses the log wording both in the lookup and in the connection
// attempts.
ExchangeResult openConnection(const Peer& peer, const ExchangeSettings& settings,
                              ExchangeObserver& observer, TcpSocket& socket, Endpoint& reached) {
    Resolution resolution = resolvePeer(peer, settings, observer);
    if (resolution.failure != ExchangeResult::success)
        return resolution.failure;
    return connectToFirstReachable(resolution.candidates, peer.isProxy, settings, observer, socket,
                                   reached);
}

} // namespace http
