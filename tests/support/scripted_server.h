#pragma once
// An HTTP server for tests, on 127.0.0.1 (or ::1) and a port the system picks, that answers each
// request as its script says: files with correct ranges, or one of many faults. It records
// every request it receives, so tests can check the bytes on the wire.

#include "platform/socket.h"
#include "support/loopback_listener.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    int index = 0;      // in order of arrival, from 0
    std::string raw;    // every byte received on the connection before the reply
    std::string target; // of the request line
    std::optional<std::int64_t> rangeStart; // from "Range: bytes=N-"
    std::optional<std::int64_t> rangeLast;  // from "Range: bytes=N-M"

    // The value of the first "name: " line, without its line end; empty when absent.
    std::string header(std::string_view name) const;
};

// What the server does with one request.
struct ReplyScript {
    int status = 200;
    std::shared_ptr<const std::string> body = std::make_shared<std::string>();
    bool honourRange = true;   // "Range: bytes=N-" on a 200 gives 206 from N ("N-M": to M)
    bool honourIfRange = true; // false: the range is served whatever If-Range names
    // Sent as ETag and Last-Modified when not empty. A request whose If-Range names
    // neither gets the whole file.
    std::string entityTag;
    std::string lastModified;
    bool sendContentLength = true;
    std::string extraHeaders;                // whole lines, each with its CR LF
    std::optional<std::string> contentRange; // sent instead of the correct value
    std::optional<std::string> rawReply;     // sent exactly, instead of everything else
    std::int64_t closeAfterBodyBytes = -1;   // end the connection in order after that many
    std::int64_t resetAfterBodyBytes = -1;   // reset the connection after that many
    std::chrono::milliseconds delayBeforeReply{0};
    std::size_t dripChunk = 0;              // send the body in pieces of this size ...
    std::chrono::milliseconds dripDelay{0}; // ... with this pause after each
    bool stall = false; // never answer; hold the connection until either side ends it
    bool reset = false; // reset the connection instead of answering
    // The reply says nothing of closing, as one that keeps its connection would; the server
    // still ends the connection after it, as an idle timeout would.
    bool seemsLasting = false;
    // Sent a moment after the reply, before the connection ends: what some servers send a
    // connection left idle (a 408).
    std::string unaskedAfterReply;
};

ReplyScript fileReply(std::string content);
ReplyScript statusReply(int status);
ReplyScript redirectReply(int status, std::string location, std::string extraHeaders = {});

// Chooses the reply; count is how many requests for the same target came before this one.
using Handler = std::function<ReplyScript(const RecordedRequest& request, int count)>;

class ScriptedServer {
public:
    explicit ScriptedServer(platform::AddressFamily family = platform::AddressFamily::ipv4);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] bool waitUntilReady(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Stops listening and waits for every connection's thread: after it no script runs.
    void stop();
    std::uint16_t port() const { return listener_.port(); }
    // "http://127.0.0.1:<port>" (or "http://[::1]:<port>") followed by path.
    std::string url(std::string_view path) const;

    // Scripts by request target, exactly as sent; a target without one gets 404.
    void on(const std::string& target, Handler handler);
    void serve(const std::string& target, ReplyScript script);
    // One script per request in turn; the last one answers every request after it.
    void serveSequence(const std::string& target, std::vector<ReplyScript> scripts);

    // Closes the listening socket for that long, so that connecting is refused, then
    // listens on the same port again.
    void refuseConnectionsFor(std::chrono::milliseconds duration);

    std::vector<RecordedRequest> requests() const;
    // Body bytes the server set out to send, over every reply so far.
    std::int64_t bodyBytesSent() const { return bodyBytesSent_; }
    std::vector<RecordedRequest> requestsFor(std::string_view target) const;
    [[nodiscard]] bool
    waitForRequests(std::size_t count,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    void refuseWhileAsked();
    void serveConnection(platform::TcpSocket socket);
    std::optional<RecordedRequest> readRequest(platform::TcpSocket& socket);
    ReplyScript scriptFor(const RecordedRequest& request);
    void answer(platform::TcpSocket& socket, const RecordedRequest& request,
                const ReplyScript& script);
    bool sendAll(platform::TcpSocket& socket, std::string_view bytes);
    void holdUntilClosed(platform::TcpSocket& socket);
    bool pause(std::chrono::milliseconds duration);

    std::atomic<std::int64_t> refuseUntilMs_{0}; // on the platform clock's scale
    std::atomic<std::int64_t> bodyBytesSent_{0};

    mutable std::mutex lock_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, int> counts_;
    std::vector<RecordedRequest> requests_;
    LoopbackListener listener_; // last: its threads use everything above
};

// A loopback port on which nothing listens: connecting to it is refused.
std::uint16_t unusedPort(platform::AddressFamily family = platform::AddressFamily::ipv4);

// Whether this machine lets a test listen on ::1.
bool ipv6LoopbackAvailable();

} // namespace testsupport
