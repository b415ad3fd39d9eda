#include "cli/progress_line.h"

#include "cli/cli_texts.h"
#include "download/status_number.h"

#include <algorithm>

namespace {

constexpr int narrowestBar = 10;

std::int64_t percentOf(const ProgressFigures& figures) {
    return figures.totalBytes ? progressPercent(figures.downloaded, *figures.totalBytes) : 0;
}

// Code point of the UTF-8 sequence at offset, and its length in bytes.
char32_t decodeAt(std::string_view text, std::size_t offset, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - offset);
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i)
        point = (point << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3F);
    return point;
}

bool isWide(char32_t point) {
    return (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
           (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
           (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
           (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x20000 && point <= 0x3FFFD);
}

} // namespace

std::string progressText(const ProgressFigures& figures) {
    std::string text = "文件总大小 ";
    text += figures.totalBytes ? totalSizeText(*figures.totalBytes) : std::string(sizeUnknownText);
    text += " 已下载 " + downloadedText(figures.downloaded);
    text += " 速度 " + speedText(figures.bytesPerSecond);
    if (figures.totalBytes)
        text += " 进度 " + std::to_string(percentOf(figures)) + "%";
    return text;
}

std::string progressBar(std::int64_t percent, int width) {
    const auto clamped = std::clamp<std::int64_t>(percent, 0, 100);
    const auto filled = static_cast<int>(clamped * width / 100);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '-') + "]";
}

std::string terminalProgressLine(const ProgressFigures& figures, int columns) {
    std::string line = progressText(figures);
    // One column stays free so the cursor never wraps onto a new line.
    const int barWidth = columns - 1 - displayWidth(line) - 3;
    if (figures.totalBytes && barWidth >= narrowestBar)
        line += " " + progressBar(percentOf(figures), barWidth);
    return line;
}

int displayWidth(std::string_view utf8) {
    int width = 0;
    for (std::size_t offset = 0, length = 0; offset < utf8.size(); offset += length)
        width += isWide(decodeAt(utf8, offset, length)) ? 2 : 1;
    return width;
}
