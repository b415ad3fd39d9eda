#pragma once
// Debian's nginx as a real HTTP peer: started on 127.0.0.1 and a free port with a prefix
// and configuration of its own, serving the files of its document folder; stopped and
// cleaned up by the destructor. POSIX only.

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class NginxPeer {
public:
    static constexpr std::string_view program = "/usr/sbin/nginx";
    static bool installed();

    NginxPeer();
    ~NginxPeer();
    NginxPeer(const NginxPeer&) = delete;
    NginxPeer& operator=(const NginxPeer&) = delete;

    // Writes a file into the document folder.
    [[nodiscard]] bool addFile(std::string_view name, std::string_view content);
    // Before start: serve https with this certificate chain and key (PEM files).
    void useTls(std::string certificateFile, std::string keyFile);
    // Before start: answer path with a redirect (302 unless told) to location.
    void addRedirect(std::string path, std::string location, int status = 302);
    // Before start: answer path with 403 unless the request's Referer is one valid_referers
    // accepts from referers (host names, each with an optional path, no scheme), its
    // User-Agent is userAgent and its cookie cookieName has cookieValue.
    void guard(std::string path, std::string referers, std::string userAgent,
               std::string cookieName, std::string cookieValue);
    // Before start: send the file at path at most rate ("512k") per connection, so that a
    // test can interrupt its download.
    void limitRate(std::string path, std::string rate);

    // Bytes placed at an offset of a sparse file.
    struct Mark {
        std::int64_t offset = 0;
        std::string bytes;
    };
    // A file of size bytes that takes almost no disk: zeros (holes) except for the marks,
    // so that a multi-GiB download still has bytes whose place can be checked.
    [[nodiscard]] bool addSparseFile(std::string_view name, std::int64_t size,
                                     const std::vector<Mark>& marks);
    // Starts the server and waits until it accepts connections.
    [[nodiscard]] bool start();
    std::string url(std::string_view path) const;
    // One line of the access log: a reply, logged once nginx is done with it.
    struct Served {
        std::int64_t connection = 0;        // the same for the requests of one connection
        std::int64_t connectionRequest = 0; // 1 for a connection's first request
        int status = 0;
        std::int64_t bodyBytes = 0;      // bytes of the body sent, also of a reply cut short
        std::int64_t contentLength = -1; // as the reply said
        std::string range;               // the request's Range value; "-" without one
    };
    std::vector<Served> served() const;
    // The server's error log, for failure messages.
    std::string errorLog() const;

private:
    bool launch();
    bool waitUntilAccepting();
    void stop();

    std::string prefix_;
    std::string certificateFile_; // empty: plain http
    std::string keyFile_;
    std::string locations_; // nginx location blocks: redirects, rate limits
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
