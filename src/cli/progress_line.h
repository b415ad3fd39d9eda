#pragma once
// The progress lines of the command-line tool: in the window's number format for files and
// pipes; read at a glance, fitted to the width, on a terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProgressFigures {
    std::optional<double> totalBytes; // none until the size is known
    std::int64_t downloaded = 0;
    std::int64_t bytesPerSecond = 0;
};

// "文件总大小 1.5Mb 已下载 512KB 速度 128kb/秒 进度 33%", followed by the wait note (see
// retryWaitNote) when there is one.
[[nodiscard]] std::string progressText(const ProgressFigures& figures,
                                       std::string_view waitNote = {});

// "等待第 3 次重试：连接 [127.0.0.1:9]失败": the retry the connections wait for and the
// engine's last error; without the cause while none is known.
[[nodiscard]] std::string retryWaitNote(std::int32_t retryNumber, std::string_view lastError);

// "[#####-----]" with width characters between the brackets; percent is clamped to 0..100.
[[nodiscard]] std::string progressBar(std::int64_t percent, int width);

struct TerminalFigures {
    std::string name; // the file's name; empty until known
    std::optional<double> totalBytes;
    std::int64_t downloaded = 0;
    std::int64_t bytesPerSecond = 0;
    std::optional<std::int64_t> secondsLeft; // none while it cannot be estimated
    int receiving = 0;                       // connections receiving data
    std::string waitNote; // when set, it stands instead of the speed, time left and connections
};

// "片名.mp4  46% [#####-----]  118.0 MiB / 256.0 MiB  40.0 MiB/秒  剩余 3秒  连接 5", at most
// columns - 1 wide. What does not fit goes in this order: the bar, the name (shortened
// first), the connections, the time left, the speed; a wait note is cut at its end.
[[nodiscard]] std::string terminalProgressLine(const TerminalFigures& figures, int columns);

struct ClosingFigures {
    std::string name;
    std::optional<double> totalBytes;
    std::int64_t downloaded = 0;
    bool complete = false;
    double seconds = 0; // from the start to the end
};

// "片名.mp4  256.0 MiB  用时 6.4秒  平均 40.0 MiB/秒"; an incomplete download shows
// "已下载 118.0 MiB / 256.0 MiB" instead of the size.
[[nodiscard]] std::string closingLine(const ClosingFigures& figures, int columns);

// Seconds until total at the mean of the recent speeds, rounded up; none while no data
// flows or the size is unknown.
[[nodiscard]] std::optional<std::int64_t>
estimateSecondsLeft(const ProgressFigures& figures, const std::vector<std::int64_t>& recentSpeeds);

// Columns a UTF-8 text takes on a terminal: 2 for each East Asian wide character, else 1.
[[nodiscard]] int displayWidth(std::string_view utf8);

// The longest start of text, cut between characters, that takes at most width columns.
[[nodiscard]] std::string_view cutToWidth(std::string_view utf8, int width);
