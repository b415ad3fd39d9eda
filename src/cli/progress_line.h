#pragma once
// The progress line of the command-line tool, in the window's number format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ProgressFigures {
    std::optional<double> totalBytes; // none until the size is known
    std::int64_t downloaded = 0;
    std::int64_t bytesPerSecond = 0;
};

// "文件总大小 1.5Mb 已下载 512KB 速度 128kb/秒 进度 33%"
[[nodiscard]] std::string progressText(const ProgressFigures& figures);

// "[#####-----]" with width characters between the brackets; percent is clamped to 0..100.
[[nodiscard]] std::string progressBar(std::int64_t percent, int width);

// The text and, when it fits in columns, a bar filling the rest of the line.
[[nodiscard]] std::string terminalProgressLine(const ProgressFigures& figures, int columns);

// Columns a UTF-8 text takes on a terminal: 2 for each East Asian wide character, else 1.
[[nodiscard]] int displayWidth(std::string_view utf8);
