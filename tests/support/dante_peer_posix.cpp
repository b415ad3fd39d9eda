/*
 * Runs danted as a child for proxy tests. writeFiles picks a port and writes a configuration; for
 * a login or private names it also writes hosts, passwd and shadow files, each made from the
 * machine's file plus the test's lines. start forks a child that, when those files exist, binds
 * them over the /etc files inside a new mount namespace before exec, and then probes the port
 * until it accepts. The destructor ends the child's whole process group, first with SIGTERM and
 * then with SIGKILL.
 */
#include "support/dante_peer.h"

#include "platform/socket.h"
#include "support/scripted_server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// This is the whole time waitUntilAccepting gives the server to start listening.
constexpr auto startLimit = 10s;
// Outside the range of the machine's own users.
constexpr const char* userIds = ":64999:64999::/nonexistent:/usr/sbin/nologin\n";

// A SHA-512 crypt hash of the password, as /etc/shadow holds it; empty on failure.
std::string passwordHash(const std::string& passwordFile) {
    // openssl reads the password from a file, so the password never appears on a command line.
    // Standard error is dropped, so only the hash can reach the pipe.
    std::string command = "openssl passwd -6 -in '" + passwordFile + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char line[512] = {};
    std::string hash = std::fgets(line, sizeof line, pipe) ? line : "";
    ::pclose(pipe);
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
        hash.pop_back();
    // Output that does not start with the SHA-512 crypt prefix counts as failure.
    return hash.starts_with("$6$") ? hash : std::string();
}

std::string configuration(const std::string& logFile, std::uint16_t port, bool login) {
    return "logoutput: " + logFile +
           "\n"
           "internal: 127.0.0.1 port = " +
           std::to_string(port) +
           "\n"
           "external: 127.0.0.1\n"
           "clientmethod: none\n"
           "socksmethod: " +
           (login ? "username" : "none") +
           "\n"
           "user.privileged: root\n"
           "user.unprivileged: nobody\n"
           "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           // Only loopback targets: a test proxy must never reach out of the machine.
           "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 }\n"
           "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
}

// In the child: the test's files over the system's, seen by this process alone.
bool bindPrivately(const std::string& file, const char* over) {
    // This is a plain bind mount. Because the child has already unshared its namespace, only that
    // child sees the file at over.
    return ::mount(file.c_str(), over, nullptr, MS_BIND, nullptr) == 0;
}

} // namespace

bool DantePeer::installed() {
    return ::access(program, X_OK) == 0;
}

DantePeer::DantePeer() = default;

DantePeer::~DantePeer() {
    if (pid_ > 0) {
        // Its own process group: the server and the helpers it forked.
        ::kill(-pid_, SIGTERM);
        // Up to 200 checks 10 ms apart give the group about two seconds to end on SIGTERM before
        // SIGKILL.
        for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void DantePeer::requireLogin(std::string user, std::string password) {
    user_ = std::move(user);
    password_ = std::move(password);
}

void DantePeer::knowName(std::string name) {
    names_ += "127.0.0.1 " + name + "\n";
}

std::string DantePeer::log() const {
    return readFile(folder_.file("danted.log"));
}

bool DantePeer::writeFiles() {
    port_ = unusedPort();
    if (!writeFile(folder_.file("danted.conf"),
                   configuration(folder_.file("danted.log"), port_, !user_.empty()))) {
        problem_ = "cannot write the configuration";
        return false;
    }
    // The hosts file is the machine's own plus the test's names, so every other name still
    // resolves as before.
    if (!names_.empty() && !writeFile(folder_.file("hosts"), readFile("/etc/hosts") + names_)) {
        problem_ = "cannot write the hosts file";
        return false;
    }
    if (user_.empty())
        return true;
    if (!writeFile(folder_.file("secret"), password_ + "\n")) {
        problem_ = "cannot write the password";
        return false;
    }
    const std::string hash = passwordHash(folder_.file("secret"));
    if (hash.empty()) {
        problem_ = "openssl passwd made no hash";
        return false;
    }
    // The new passwd and shadow lines follow a copy of the machine's files, because the bind mount
    // hides the originals from the server completely.
    return writeFile(folder_.file("passwd"), readFile("/etc/passwd") + user_ + ":x" + userIds) &&
           writeFile(folder_.file("shadow"),
                     readFile("/etc/shadow") + user_ + ":" + hash + ":19000:0:99999:7:::\n");
}

bool DantePeer::start() {
    if (!installed()) {
        problem_ = "danted is not installed";
        return false;
    }
    if (!writeFiles())
        return false;
    const bool privateFiles = !user_.empty() || !names_.empty();
    // Private files need a mount namespace and so need root; without root, start fails before
    // forking.
    if (privateFiles && ::geteuid() != 0) {
        problem_ = "a login or a private host name needs a mount namespace, which needs root";
        return false;
    }
    // All paths are built before fork, so the child only calls setpgid, unshare, mount and exec
    // with ready-made strings.
    const std::string conf = folder_.file("danted.conf");
    const std::string pidFile = folder_.file("danted.pid");
    const std::string hosts = folder_.file("hosts");
    const std::string passwd = folder_.file("passwd");
    const std::string shadow = folder_.file("shadow");
    const bool withNames = !names_.empty();
    const bool withLogin = !user_.empty();
    pid_ = ::fork();
    if (pid_ < 0) {
        problem_ = "fork failed";
        return false;
    }
    // Both processes call setpgid, so the group exists whichever runs first, and the destructor's
    // kill of -pid_ reaches the server and its helpers.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // Making / recursively private keeps the bind mounts from reaching the machine's
        // namespace. A failed namespace step ends the child with 126, and a failed exec ends it
        // with 127.
        if (privateFiles && (::unshare(CLONE_NEWNS) != 0 ||
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                             (withNames && !bindPrivately(hosts, "/etc/hosts")) ||
                             (withLogin && (!bindPrivately(passwd, "/etc/passwd") ||
                                            !bindPrivately(shadow, "/etc/shadow")))))
            ::_exit(126);
        ::execl(program, program, "-f", conf.c_str(), "-p", pidFile.c_str(), "-N", "1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    return waitUntilAccepting();
}

bool DantePeer::waitUntilAccepting() {
    platform::SocketLibrary library;
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // If the child has already been reaped, danted has quit; the raw wait status and its log
        // go into problem().
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            problem_ = "danted ended at once (status " + std::to_string(status) + "): " + log();
            return false;
        }
        platform::TcpSocket probe = platform::TcpSocket::open(platform::AddressFamily::ipv4);
        platform::Endpoint endpoint{platform::IpAddress::ipv4Loopback(), port_};
        platform::ConnectStart start = probe.startConnect(endpoint);
        // A connect that completes at once, or within 200 ms, counts as accepting. Each failed try
        // sleeps 50 ms before the next.
        if (start == platform::ConnectStart::inProgress &&
            probe.waitConnected(200ms) == platform::WaitResult::ready)
            start = platform::ConnectStart::connected;
        if (start == platform::ConnectStart::connected)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    problem_ = "danted did not accept connections: " + log();
    return false;
}

} // namespace testsupport
