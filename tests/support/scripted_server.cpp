/*
 * Serves scripted HTTP replies for tests. The listener's threads call serveConnection for each
 * connection; it reads one request header, records it, and looks up the handler registered for its
 * target. It then resets, stalls, delays or answers as the returned ReplyScript says, serving one
 * request per connection. Handlers, per-target counts and recorded requests share lock_ with the
 * test thread, and the count lets a handler vary its reply across repeated requests.
 * refuseWhileAsked runs on the accepting thread between waits and closes the listener for a
 * requested time.
 */
#include "support/scripted_server.h"

#include "platform/clock.h"

#include <algorithm>

namespace testsupport {

namespace {

using namespace std::chrono_literals;
using platform::Clock;
using platform::TcpSocket;
using platform::WaitResult;

constexpr auto step = 10ms;
// A connection whose request header is not complete within this time is dropped without being
// recorded.
constexpr auto requestLimit = 5s;

// Any status not listed gets the generic reason "Status"; statusReply also uses this text as the
// body.
std::string reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Reads the digits after "bytes=": "bytes=100-199" gives 100, while "bytes=-500" has no digits and
// gives none, so a suffix range is answered whole with 200.
std::optional<std::int64_t> rangeStartOf(const RecordedRequest& request) {
    std::string range = request.header("Range");
    constexpr std::string_view prefix = "bytes=";
    if (!range.starts_with(prefix))
        return std::nullopt;
    std::int64_t start = 0;
    std::size_t i = prefix.size();
    for (; i < range.size() && range[i] >= '0' && range[i] <= '9'; ++i)
        start = start * 10 + (range[i] - '0');
    return i > prefix.size() ? std::optional(start) : std::nullopt;
}

// Reads everything after the first dash, which must be all digits: "bytes=100-199" gives 199,
// "bytes=100-" gives none for an open end, and any trailing text, such as a second range, also
// gives none.
std::optional<std::int64_t> rangeLastOf(const RecordedRequest& request) {
    std::string range = request.header("Range");
    std::size_t dash = range.find('-');
    if (!range.starts_with("bytes=") || dash == std::string::npos || dash + 1 == range.size())
        return std::nullopt;
    std::int64_t last = 0;
    for (std::size_t i = dash + 1; i < range.size(); ++i) {
        if (range[i] < '0' || range[i] > '9')
            return std::nullopt;
        last = last * 10 + (range[i] - '0');
    }
    return last;
}

// A Range with If-Range counts only while the condition names the file's validator.
bool rangeConditionHolds(const RecordedRequest& request, const ReplyScript& script) {
    std::string condition = request.header("If-Range");
    return condition.empty() || !script.honourIfRange ||
           (!script.entityTag.empty() && condition == script.entityTag) ||
           (!script.lastModified.empty() && condition == script.lastModified);
}

} // namespace

std::string RecordedRequest::header(std::string_view name) const {
    // Matches "Name: " exactly as written after a line end, so the name's case and the single
    // space matter and the request line is never matched; a missing header gives an empty string.
    std::string wanted = "\r\n" + std::string(name) + ": ";
    std::size_t found = raw.find(wanted);
    if (found == std::string::npos)
        return {};
    std::size_t start = found + wanted.size();
    return raw.substr(start, raw.find("\r\n", start) - start);
}

ReplyScript fileReply(std::string content) {
    ReplyScript script;
    script.body = std::make_shared<const std::string>(std::move(content));
    return script;
}

ReplyScript statusReply(int status) {
    ReplyScript script;
    script.status = status;
    script.body = std::make_shared<const std::string>(reasonOf(status));
    return script;
}

ReplyScript redirectReply(int status, std::string location, std::string extraHeaders) {
    ReplyScript script = statusReply(status);
    // Each extra header must end in CRLF, since answer appends them before the blank line
    // unchanged.
    script.extraHeaders = "Location: " + location + "\r\n" + extraHeaders;
    return script;
}

ScriptedServer::ScriptedServer(platform::AddressFamily family) : listener_(family) {
    // Both callbacks capture this; the destructor stops the listener in its body, so no thread
    // still runs while the members are destroyed.
    listener_.start([this](TcpSocket socket) { serveConnection(std::move(socket)); },
                    [this] { refuseWhileAsked(); });
}

ScriptedServer::~ScriptedServer() {
    listener_.stop();
}

void ScriptedServer::stop() {
    listener_.stop();
}

bool ScriptedServer::waitUntilReady(std::chrono::milliseconds limit) {
    return listener_.waitUntilReady(limit);
}

std::string ScriptedServer::url(std::string_view path) const {
    return "http://" + listener_.hostAndPort() + std::string(path);
}

void ScriptedServer::on(const std::string& target, Handler handler) {
    std::lock_guard guard(lock_);
    handlers_[target] = std::move(handler);
}

void ScriptedServer::serve(const std::string& target, ReplyScript script) {
    on(target, [script](const RecordedRequest&, int) { return script; });
}

void ScriptedServer::serveSequence(const std::string& target, std::vector<ReplyScript> scripts) {
    on(target, [scripts](const RecordedRequest&, int count) {
        // Count 0 gets the first script and any count past the end repeats the last, so three
        // scripts answer requests 0, 1, 2, 2, 2.
        return scripts[std::min<std::size_t>(static_cast<std::size_t>(count), scripts.size() - 1)];
    });
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::vector<RecordedRequest> ScriptedServer::requestsFor(std::string_view target) const {
    std::vector<RecordedRequest> found;
    // requests() returns a copy, so moving from its elements leaves the stored requests unchanged.
    for (RecordedRequest& request : requests())
        if (request.target == target)
            found.push_back(std::move(request));
    return found;
}

bool ScriptedServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    auto deadline = Clock::now() + limit;
    while (requests().size() < count && Clock::now() < deadline)
        platform::sleepFor(1ms);
    return requests().size() >= count;
}

void ScriptedServer::refuseConnectionsFor(std::chrono::milliseconds duration) {
    auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
        (Clock::now() + duration).time_since_epoch());
    // Stored as milliseconds since the clock's epoch, so the accepting thread can read it without
    // taking the lock.
    refuseUntilMs_ = until.count();
}

void ScriptedServer::refuseWhileAsked() {
    // Runs on the accepting thread, so nothing is accepted while it pauses; connections attempted
    // in that window are refused because the listener is closed.
    auto until = Clock::time_point(std::chrono::milliseconds(refuseUntilMs_.load()));
    if (Clock::now() >= until)
        return;
    listener_.closeListener();
    pause(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
    listener_.listenAgain();
}

void ScriptedServer::serveConnection(TcpSocket socket) {
    std::optional<RecordedRequest> request = readRequest(socket);
    if (!request)
        return;
    ReplyScript script = scriptFor(*request);
    if (script.reset) {
        socket.resetOnClose();
        return;
    }
    if (script.stall) {
        holdUntilClosed(socket);
        return;
    }
    if (!pause(script.delayBeforeReply))
        return;
    answer(socket, *request, script);
}

std::optional<RecordedRequest> ScriptedServer::readRequest(TcpSocket& socket) {
    std::string received;
    char piece[65536];
    auto deadline = Clock::now() + requestLimit;
    while (received.find("\r\n\r\n") == std::string::npos) {
        if (listener_.stopping() || Clock::now() > deadline)
            return std::nullopt;
        platform::IoResult result = socket.receive(piece, sizeof piece);
        if (result.bytes > 0)
            received.append(piece, static_cast<std::size_t>(result.bytes));
        else if (!result.wouldBlock())
            return std::nullopt;
        else
            socket.waitReadable(step);
    }
    RecordedRequest request;
    request.raw = std::move(received);
    // The target is the text between the first and second spaces of the request line, such as
    // "/file" in "GET /file HTTP/1.1".
    std::size_t targetStart = request.raw.find(' ') + 1;
    request.target =
        request.raw.substr(targetStart, request.raw.find(' ', targetStart) - targetStart);
    request.rangeStart = rangeStartOf(request);
    request.rangeLast = rangeLastOf(request);
    std::lock_guard guard(lock_);
    // index is the request's place in arrival order across all targets.
    request.index = static_cast<int>(requests_.size());
    requests_.push_back(request);
    return request;
}

ReplyScript ScriptedServer::scriptFor(const RecordedRequest& request) {
    Handler handler;
    int count = 0;
    {
        std::lock_guard guard(lock_);
        auto found = handlers_.find(request.target);
        if (found != handlers_.end())
            handler = found->second;
        // The count is read and increased under the lock, so concurrent requests for one target
        // get distinct counts; unknown targets are counted too and answered 404.
        count = counts_[request.target]++;
    }
    return handler ? handler(request, count) : statusReply(404);
}

void ScriptedServer::answer(TcpSocket& socket, const RecordedRequest& request,
                            const ReplyScript& script) {
    // A raw reply is sent as given, with no range handling and no built header.
    if (script.rawReply) {
        sendAll(socket, *script.rawReply);
        return;
    }
    const std::string& body = *script.body;
    auto size = static_cast<std::int64_t>(body.size());
    std::int64_t from = 0;
    std::int64_t end = size; // one past the last byte sent
    int status = script.status;
    // A range is honoured only for a 200 script that allows it, a start inside the body and a
    // holding If-Range. With a 1000-byte body, "bytes=100-199" gives 206 and Content-Range "bytes
    // 100-199/1000", while a start of 1000 gets the whole body with 200.
    if (status == 200 && script.honourRange && request.rangeStart && *request.rangeStart < size &&
        rangeConditionHolds(request, script)) {
        status = 206;
        from = *request.rangeStart;
        // A last byte before the start is ignored, and one past the end is clipped to the body's
        // size.
        if (request.rangeLast && *request.rangeLast >= from)
            end = std::min(size, *request.rangeLast + 1);
    }
    std::string header = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
    if (script.sendContentLength)
        header += "Content-Length: " + std::to_string(end - from) + "\r\n";
    // A scripted Content-Range replaces the computed one and is sent even without a 206.
    if (status == 206 || script.contentRange)
        header +=
            "Content-Range: " +
            script.contentRange.value_or("bytes " + std::to_string(from) + "-" +
                                         std::to_string(end - 1) + "/" + std::to_string(size)) +
            "\r\n";
    if (!script.entityTag.empty())
        header += "ETag: " + script.entityTag + "\r\n";
    if (!script.lastModified.empty())
        header += "Last-Modified: " + script.lastModified + "\r\n";
    header += script.extraHeaders + (script.seemsLasting ? "" : "Connection: close\r\n") + "\r\n";
    if (!sendAll(socket, header))
        return;
    std::string_view rest = std::string_view(body).substr(static_cast<std::size_t>(from),
                                                          static_cast<std::size_t>(end - from));
    // A reset limit comes before a close limit; either cuts the chosen part of the body after that
    // many bytes.
    std::int64_t limit =
        script.resetAfterBodyBytes >= 0 ? script.resetAfterBodyBytes : script.closeAfterBodyBytes;
    if (limit >= 0)
        rest = rest.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(limit, size)));
    // dripChunk splits the body into pieces with dripDelay after each one; zero sends it in one
    // piece, and 10 bytes with a chunk of 4 go out as 4, 4, 2.
    std::size_t chunk = script.dripChunk > 0 ? script.dripChunk : rest.size();
    for (std::size_t sent = 0; sent < rest.size(); sent += chunk) {
        std::string_view piece = rest.substr(sent, chunk);
        // Counted before each send, so the total also includes a piece whose send fails.
        bodyBytesSent_ += static_cast<std::int64_t>(piece.size());
        if (!sendAll(socket, piece) || !pause(script.dripDelay))
            return;
    }
    // After a cut body the socket is marked to reset on close; otherwise any unasked bytes follow
    // 100 ms after the reply, unless a stop comes first.
    if (script.resetAfterBodyBytes >= 0)
        socket.resetOnClose();
    else if (!script.unaskedAfterReply.empty() && pause(std::chrono::milliseconds(100)))
        sendAll(socket, script.unaskedAfterReply);
}

bool ScriptedServer::sendAll(TcpSocket& socket, std::string_view bytes) {
    return listener_.sendAll(socket, bytes);
}

void ScriptedServer::holdUntilClosed(TcpSocket& socket) {
    char piece[4096];
    while (!listener_.stopping()) {
        platform::IoResult result = socket.receive(piece, sizeof piece);
        // Zero bytes without a failure means the client has closed its side.
        if (result.bytes == 0 && !result.failed())
            return;
        if (result.failed() && !result.wouldBlock())
            return;
        socket.waitReadable(step);
    }
}

bool ScriptedServer::pause(std::chrono::milliseconds duration) {
    return listener_.pause(duration);
}

// Listens on port 0 so the system picks a free port and reads it back; the probe goes when the
// function returns, so another process may take the port first. Gives 0 when listening fails.
std::uint16_t unusedPort(platform::AddressFamily family) {
    platform::SocketLibrary library;
    TcpSocket probe = TcpSocket::open(family);
    platform::IpAddress host = family == platform::AddressFamily::ipv6
                                   ? platform::IpAddress::ipv6Loopback()
                                   : platform::IpAddress::ipv4Loopback();
    if (!probe.valid() || !probe.listenOn({host, 0}, 1))
        return 0;
    return probe.localPort();
}

// True only when a socket can listen on ::1, so tests can skip IPv6 cases on hosts without it.
bool ipv6LoopbackAvailable() {
    platform::SocketLibrary library;
    TcpSocket probe = TcpSocket::open(platform::AddressFamily::ipv6);
    return probe.valid() && probe.listenOn({platform::IpAddress::ipv6Loopback(), 0}, 1);
}

} // namespace testsupport
