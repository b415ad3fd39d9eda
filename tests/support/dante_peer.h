#pragma once
// Debian's SOCKS5 server (dante-server's danted) as a real peer: started on 127.0.0.1 and a
// free port with a configuration of its own in a temporary folder, stopped by the
// destructor. A login, and host names that only it knows, are given to it through a mount
// namespace of its own in which its user and hosts files are the test's: the machine's
// files are never changed. POSIX only; the namespace needs root.

#include "support/temp_folder.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace testsupport {

class DantePeer {
public:
    static constexpr const char* program = "/usr/sbin/danted";
    static bool installed();

    DantePeer();
    ~DantePeer();
    DantePeer(const DantePeer&) = delete;
    DantePeer& operator=(const DantePeer&) = delete;

    // Before start: only this user name and password are let in (RFC 1929).
    void requireLogin(std::string user, std::string password);
    // Before start: the name stands for 127.0.0.1, for this server only.
    void knowName(std::string name);

    // Starts the server and waits until it accepts connections; problem() says why not.
    [[nodiscard]] bool start();
    std::string problem() const { return problem_; }
    std::uint16_t port() const { return port_; }
    // Its own log, for failure messages.
    std::string log() const;

private:
    bool writeFiles();
    bool waitUntilAccepting();

    TempFolder folder_;
    std::string user_;
    std::string password_;
    std::string names_;
    std::string problem_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
