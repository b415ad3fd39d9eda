// Fetches one file over plain HTTP from 127.0.0.1 and writes it to disk by one of two
// paths, to weigh what the receive path costs: "copy" receives into a buffer and writes it
// at its position (two copies through user space), "splice" moves the socket's bytes
// through a pipe into the file (one copy, in the kernel). Prints the wall and CPU time.
//
//   receive_paths copy|splice BLOCK PORT PATH OUTPUT SIZE

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int connectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    return socket;
}

// Reads the reply's head a byte at a time, so that the body starts at the socket's next byte.
bool skipReplyHead(int socket) {
    std::string head;
    char byte = 0;
    while (head.size() < 16384 && recv(socket, &byte, 1, 0) == 1) {
        head += byte;
        if (head.ends_with("\r\n\r\n"))
            return head.starts_with("HTTP/1.1 200");
    }
    return false;
}

long long byCopy(int socket, int file, std::size_t block) {
    std::vector<char> buffer(block);
    long long total = 0;
    for (ssize_t got; (got = recv(socket, buffer.data(), block, 0)) > 0; total += got)
        if (pwrite(file, buffer.data(), static_cast<std::size_t>(got), total) != got)
            return -1;
    return total;
}

long long bySplice(int socket, int file, std::size_t block) {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    fcntl(pipe[1], F_SETPIPE_SZ, static_cast<int>(block));
    loff_t position = 0;
    for (;;) {
        const ssize_t got = splice(socket, nullptr, pipe[1], nullptr, block, SPLICE_F_MOVE);
        if (got <= 0)
            break;
        for (ssize_t left = got; left > 0;) {
            const ssize_t put = splice(pipe[0], nullptr, file, &position,
                                       static_cast<std::size_t>(left), SPLICE_F_MOVE);
            if (put <= 0)
                return -1;
            left -= put;
        }
    }
    close(pipe[0]);
    close(pipe[1]);
    return position;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: receive_paths copy|splice BLOCK PORT PATH OUTPUT SIZE\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::size_t block = std::stoul(argv[2]);
    const long long size = std::stoll(argv[6]);
    const int socket = connectTo(std::stoi(argv[3]));
    const std::string request =
        std::string("GET ") + argv[4] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (socket < 0 || send(socket, request.data(), request.size(), 0) < 0 || !skipReplyHead(socket))
        return 1;
    // The file is made at its size first, as the downloader makes it.
    const int file = open(argv[5], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0 || fallocate(file, 0, 0, size) != 0)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = cpuSeconds();
    const long long total =
        path == "splice" ? bySplice(socket, file, block) : byCopy(socket, file, block);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (total != size)
        return 1;
    std::printf("%s %zu %.3f %.3f\n", path.c_str(), block, wall, cpuSeconds() - cpuBefore);
    return 0;
}
