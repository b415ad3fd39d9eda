#pragma once
// The two requests a connection sends, over its own socket (with TLS for https): the first
// request, which learns the size and follows redirects, and the range request from a
// position. Each ends in success (the stream stays open with the body bytes that came with
// the header), a failure worth retrying, one that retrying cannot mend, a fatal failure, or
// a stop. Every failure is handed to the observer as a value before the exchange returns.

#include "download/failure.h"
#include "download/http/exchange_observer.h"
#include "download/http/http_texts.h"
#include "download/http/idle_connections.h"
#include "download/http/log_level.h"
#include "download/http/request.h"
#include "download/http/session.h"
#include "download/http/shared_tls.h"
#include "platform/byte_stream.h"
#include "platform/tls.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace http {

struct ExchangeSettings {
    std::chrono::milliseconds connectTimeout{20000}; // for each address tried
    std::chrono::milliseconds sendTimeout{20000};    // 0 waits without limit
    std::chrono::milliseconds receiveTimeout{20000};
    std::chrono::milliseconds waitStep{10};
    TlsSettings tls; // for https addresses
    // How long an attempt to reach one address of a name runs alone before the next
    // address is tried beside it (RFC 8305 recommends 250 ms).
    std::chrono::milliseconds attemptDelay{250};
    // Looks a name up; unset: the system's resolver. Tests give a name addresses this way.
    std::function<platform::LookupResult(const std::string& name)> lookupHost;
    // Connections carry further requests: requests ask the server to keep them open, and a
    // stream left open after a reply read to its end takes the next request. Unset: every
    // request has a connection of its own, closed after its reply.
    bool lasting = false;
    // Where lasting connections wait between downloads; none: each task opens its own.
    std::shared_ptr<IdleConnections> idle;
};

enum class ExchangeResult {
    success,
    retryable,
    permanent, // retrying cannot mend it (unknown host name, refused TLS handshake)
    fatal,     // ends the task (a rejected certificate among others)
    // A range reply shows that the server's file is no longer the one the first reply
    // described (other validators or size): its bytes must not join the earlier ones.
    changed,
    stopped, // the observer asked to stop: no failure, and nothing to retry
};

// A reply whose body the caller goes on reading.
struct OpenReply {
    platform::ByteStream stream; // plain TCP, or TLS for https
    std::string body;            // bytes that arrived together with the header
    // Where in the file the reply's body ends, when the server keeps the connection open
    // after it: once the body has been read to there, the stream may carry another request.
    std::optional<std::int64_t> lastsUntil;
    // Over lasting connections, where in the file a partial reply's body ends, whether or not
    // the server keeps the connection: no byte after it belongs to this reply.
    std::optional<std::int64_t> partEnd;
};

// The plain GET. On success the session holds the total size (-1 when the reply gave
// none), the address reached and, when a reply named one, the file name.
ExchangeResult sendFirstRequest(HttpSession& session, const ExchangeSettings& settings,
                                ExchangeObserver& observer, OpenReply& reply);

// The first request of a download that goes on with a partial file: the GET asks for range,
// and every request it sends after a redirect too. On success the session says how the
// reply answered (rangeAnswer): a partial reply gives the total size of its Content-Range
// (-1 for "*"), a whole one its content length; a refused range (416) is a success with
// the size unknown, so that the caller can start again without the range.
ExchangeResult sendFirstRequest(HttpSession& session, const RangeAsk& range,
                                const ExchangeSettings& settings, ExchangeObserver& observer,
                                OpenReply& reply);

// Sending over a lasting connection: a range request goes over the stream left open in
// reply, else over an idle connection to the address the first request reached, else over
// a new one; a first request over an idle connection to its host, else a new one. A stream
// that fails before its reply began (the server had closed it meanwhile) is given up
// without a word, and a new connection carries the request.

// The GET from position to the end of the file, to the address the first request reached,
// on condition (If-Range) of the first reply's strong validator when it gave one. A reply
// of another file than the first reply's (other validators, another total size, or a whole
// file that is not the same) logs that the server's file changed and ends in changed. A
// reply of the same file that does not start at position (the whole file from 0 included,
// when position is not 0: the server ignores ranges) is fatal.
ExchangeResult sendRangeRequest(const HttpSession& session, std::int64_t position,
                                const ExchangeSettings& settings, ExchangeObserver& observer,
                                OpenReply& reply);

// The same for range, whose condition (ifRange) the caller chooses.
ExchangeResult sendRangeRequest(const HttpSession& session, const RangeAsk& range,
                                const ExchangeSettings& settings, ExchangeObserver& observer,
                                OpenReply& reply);

// Connects to the first candidate that answers, logging every attempt; reached then names
// it. The first request does this with every address of the name it looked up. The
// families take turns (attemptOrder); each attempt runs alone for attemptDelay, or until it
// fails, before the next starts beside it; the first connection made wins and the others
// are closed. Each attempt gives up after connectTimeout; a single address is tried alone.
ExchangeResult connectToFirstReachable(const std::vector<platform::Endpoint>& candidates,
                                       bool toProxy, const ExchangeSettings& settings,
                                       ExchangeObserver& observer, platform::TcpSocket& socket,
                                       platform::Endpoint& reached);

// On a plain stream connected to an HTTP proxy, asks for a tunnel to target ("host:port",
// an IPv6 host in brackets) with CONNECT and reads the proxy's reply. Success leaves the
// stream as the tunnel: what is sent next (a TLS handshake for https) reaches the target.
// A proxy failure (5xx) is retryable; a proxy that asks for a login, and any other refusal,
// fatal.
ExchangeResult openTunnel(platform::ByteStream& stream, std::string_view target,
                          const ExchangeSettings& settings, ExchangeObserver& observer);

} // namespace http
