/*
 * Runs nginx as a child process under a private temporary prefix for tests. The constructor
 * creates the prefix and its folders. The add, guard and limit methods write files or append
 * location blocks to locations_, which take effect only when start writes the configuration. start
 * picks a free port, spawns the server in the foreground and probes it until it accepts, retrying
 * up to five times. served parses an access log written in a custom space-separated format, and
 * the destructor stops the process and removes the prefix.
 */
#include "support/nginx_peer.h"

#include "platform/clock.h"
#include "platform/socket.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The spawned server inherits this process's environment through this pointer.
extern char** environ;

namespace testsupport {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The listen line's end, and the server's TLS lines when it speaks https.
struct Listening {
    std::string listenOptions;
    std::string tlsLines;
};

Listening listeningFor(const std::string& certificateFile, const std::string& keyFile) {
    // An empty certificate file means plain http: no listen options and no TLS lines.
    if (certificateFile.empty())
        return {};
    return {" ssl", "        ssl_certificate " + certificateFile +
                        ";\n        ssl_certificate_key " + keyFile +
                        ";\n        ssl_protocols TLSv1.2 TLSv1.3;\n"};
}

std::string configuration(const std::string& prefix, std::uint16_t port, const Listening& listening,
                          const std::string& locations) {
    // daemon off and master_process off keep nginx a single foreground process, so the pid from
    // posix_spawn is the one to signal and wait for. Every log, pid and temp path sits under the
    // prefix. The wire log format lists the fields in the order served reads them.
    return "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "error_log " +
           prefix +
           "logs/error.log;\n"
           "pid " +
           prefix +
           "logs/nginx.pid;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "    log_format wire '$connection $connection_requests $status $body_bytes_sent "
           "$sent_http_content_length $http_range';\n"
           "    access_log " +
           prefix +
           "logs/access.log wire;\n"
           "    default_type application/octet-stream;\n"
           "    client_body_temp_path " +
           prefix +
           "temp/body;\n"
           "    proxy_temp_path " +
           prefix +
           "temp/proxy;\n"
           "    fastcgi_temp_path " +
           prefix +
           "temp/fastcgi;\n"
           "    uwsgi_temp_path " +
           prefix +
           "temp/uwsgi;\n"
           "    scgi_temp_path " +
           prefix +
           "temp/scgi;\n"
           "    server {\n"
           "        listen 127.0.0.1:" +
           std::to_string(port) + listening.listenOptions + ";\n" + listening.tlsLines +
           "        root " + prefix + "html;\n" + locations +
           "    }\n"
           "}\n";
}

} // namespace

bool NginxPeer::installed() {
    return access(std::string(program).c_str(), X_OK) == 0;
}

NginxPeer::NginxPeer() {
    char pattern[] = "/tmp/swfdl-nginx-XXXXXX";
    // mkdtemp replaces the Xs in place, so pattern holds the created folder's path afterwards; on
    // failure prefix_ stays empty, and addFile, addSparseFile and start then fail.
    if (mkdtemp(pattern) == nullptr)
        return;
    prefix_ = std::string(pattern) + "/";
    std::error_code error;
    // Errors are collected in error and ignored; a missing folder shows up later as a failed write
    // or launch.
    for (const char* folder : {"html", "logs", "temp", "conf"})
        fs::create_directories(prefix_ + folder, error);
    // The server may read its files as an unprivileged user.
    fs::permissions(prefix_,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
}

NginxPeer::~NginxPeer() {
    stop();
    std::error_code error;
    if (!prefix_.empty())
        fs::remove_all(prefix_, error);
}

bool NginxPeer::addFile(std::string_view name, std::string_view content) {
    return !prefix_.empty() && writeFile(prefix_ + "html/" + std::string(name), content);
}

void NginxPeer::useTls(std::string certificateFile, std::string keyFile) {
    certificateFile_ = std::move(certificateFile);
    keyFile_ = std::move(keyFile);
}

void NginxPeer::addRedirect(std::string path, std::string location, int status) {
    locations_ += "        location = " + path + " { return " + std::to_string(status) + " " +
                  location + "; }\n";
}

void NginxPeer::guard(std::string path, std::string referers, std::string userAgent,
                      std::string cookieName, std::string cookieValue) {
    // The arguments are pasted verbatim into the configuration, so they must be valid nginx
    // syntax; a cookieName of "sid" compares $cookie_sid.
    locations_ += "        location = " + path +
                  " {\n"
                  "            valid_referers " +
                  referers +
                  ";\n"
                  "            if ($invalid_referer) { return 403; }\n"
                  "            if ($http_user_agent != \"" +
                  userAgent +
                  "\") { return 403; }\n"
                  "            if ($cookie_" +
                  cookieName + " != \"" + cookieValue +
                  "\") { return 403; }\n"
                  "        }\n";
}

void NginxPeer::limitRate(std::string path, std::string rate) {
    locations_ += "        location = " + path + " { limit_rate " + rate + "; }\n";
}

bool NginxPeer::addSparseFile(std::string_view name, std::int64_t size,
                              const std::vector<Mark>& marks) {
    if (prefix_.empty())
        return false;
    const std::string path = prefix_ + "html/" + std::string(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // ftruncate extends the file with a hole, so even a multi-GiB size takes almost no disk until
    // the marks are written.
    bool written = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    // Once written is false, && short-circuits and later marks are skipped; a mark that would run
    // past size fails without being written.
    for (const Mark& mark : marks)
        written =
            written && mark.offset + static_cast<std::int64_t>(mark.bytes.size()) <= size &&
            ::pwrite(fd, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.offset)) ==
                static_cast<ssize_t>(mark.bytes.size());
    // The descriptor is closed even after a failed write.
    return ::close(fd) == 0 && written;
}

bool NginxPeer::start() {
    // Each attempt takes a new port, since another process may bind the picked port before nginx
    // does; stop removes a started but unreachable server before the next try.
    for (int attempt = 0; attempt < 5 && !prefix_.empty(); ++attempt) {
        port_ = unusedPort();
        if (port_ != 0 && launch() && waitUntilAccepting())
            return true;
        stop();
    }
    return false;
}

std::string NginxPeer::url(std::string_view path) const {
    std::string scheme = certificateFile_.empty() ? "http" : "https";
    return scheme + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<NginxPeer::Served> NginxPeer::served() const {
    std::vector<Served> lines;
    std::istringstream log(readFile(prefix_ + "logs/access.log"));
    // A line reads like "3 2 206 1024 1024 bytes=0-1023": connection, its request number, status,
    // body bytes, Content-Length, then the Range value taken to the line's end.
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        Served served;
        std::string contentLength;
        words >> served.connection >> served.connectionRequest >> served.status >>
            served.bodyBytes >> contentLength;
        std::getline(words >> std::ws, served.range);
        // nginx logs "-" for a reply without Content-Length; that is stored as -1.
        served.contentLength = contentLength == "-" ? -1 : std::stoll(contentLength);
        lines.push_back(served);
    }
    return lines;
}

std::string NginxPeer::errorLog() const {
    return readFile(prefix_ + "logs/error.log");
}

bool NginxPeer::launch() {
    std::string config = prefix_ + "conf/nginx.conf";
    if (!writeFile(config, configuration(prefix_, port_, listeningFor(certificateFile_, keyFile_),
                                         locations_)))
        return false;
    std::string programPath(program);
    std::string earlyLog = prefix_ + "logs/error.log";
    // -p sets the prefix, -c the configuration file, and -e sends startup errors to the same error
    // log before the configuration is read.
    std::vector<std::string> arguments{programPath, "-p", prefix_, "-c", config, "-e", earlyLog};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input, output and error go to /dev/null, so the server's output does not mix with
    // the test's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int result = posix_spawn(&pid_, programPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        pid_ = -1;
    return pid_ > 0;
}

bool NginxPeer::waitUntilAccepting() {
    platform::SocketLibrary library;
    auto deadline = platform::Clock::now() + 10s;
    while (platform::Clock::now() < deadline) {
        int status = 0;
        // A server that has already exited, for example on a configuration error or a taken port,
        // is reaped and reported at once instead of being probed for ten seconds.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        // A fresh socket each round; a connect that completes within 100 ms means the server
        // accepts.
        platform::TcpSocket probe = platform::TcpSocket::open();
        platform::ConnectStart start =
            probe.startConnect({platform::IpAddress::ipv4Loopback(), port_});
        if (start == platform::ConnectStart::connected ||
            (start == platform::ConnectStart::inProgress &&
             probe.waitConnected(100ms) == platform::WaitResult::ready))
            return true;
        platform::sleepFor(20ms);
    }
    return false;
}

void NginxPeer::stop() {
    if (pid_ <= 0)
        return;
    // SIGTERM first, then SIGKILL once 5 s have passed; waitpid reaps the child either way.
    kill(pid_, SIGTERM);
    auto deadline = platform::Clock::now() + 5s;
    int status = 0;
    // waitpid returns 0 while the child still runs; its pid or an error ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (platform::Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        platform::sleepFor(10ms);
    }
    pid_ = -1;
}

} // namespace testsupport
