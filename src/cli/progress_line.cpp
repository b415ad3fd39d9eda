/*
 * Builds the tool's progress texts: a fixed-format line for files and pipes, and a line fitted to
 * the window width for a terminal. Terminal lines are made from LinePieces, which piecesOf or
 * closingLine fills. joined puts the pieces together with two-space gaps, and fitted shortens or
 * drops pieces until the width measured by displayWidth fits. Widths count terminal columns, not
 * bytes, with the wide ranges in isWide counted as two, and every cut falls between whole
 * characters.
 */
#include "cli/progress_line.h"

#include "cli/binary_units.h"
#include "cli/cli_texts.h"
#include "cli/printable_line.h"
#include "download/http/http_texts.h"
#include "download/progress_figures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int narrowestBar = 10;
constexpr int widestBar = 30;
constexpr int shortestName = 10; // "片名..." below this says too little to keep
constexpr std::string_view separator = "  ";
constexpr std::string_view shortened = "...";

// Unclamped, and 0 while the size is unknown.
std::int64_t percentOf(const ProgressFigures& figures) {
    return figures.totalBytes ? progressPercent(figures.downloaded, *figures.totalBytes) : 0;
}

// Code point of the UTF-8 sequence at offset, and its length in bytes.
char32_t decodeAt(std::string_view text, std::size_t offset, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Clamping to the bytes left keeps a sequence cut off at the end of the text from reading past
    // it.
    length = std::min(length, text.size() - offset);
    // The lead byte keeps 0x3F >> (length - 1) of its bits: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. Each later byte shifts in its low six bits.
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i)
        point = (point << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3F);
    return point;
}

// Characters in these ranges take two columns; every other character, combining marks included, is
// counted as one.
bool isWide(char32_t point) {
    return (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
           (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
           (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
           (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x20000 && point <= 0x3FFFD);
}

// The pieces of the terminal's line, each empty when absent.
struct LinePieces {
    std::string name;
    std::string percent;
    std::string amount;
    std::string speed;
    std::string timeLeft;
    std::string connections;
    std::string note; // kept to the last, cut rather than dropped
};

LinePieces piecesOf(const TerminalFigures& figures) {
    LinePieces pieces;
    pieces.name = figures.name;
    pieces.amount = binarySizeText(figures.downloaded);
    if (figures.totalBytes) {
        // Padded to four columns: 5 becomes "  5%", 46 becomes " 46%", 100 becomes "100%".
        const std::int64_t percent = std::clamp<std::int64_t>(
            progressPercent(figures.downloaded, *figures.totalBytes), 0, 100);
        // Right-aligned, so the pieces after it do not jump at 10% and 100%.
        pieces.percent = std::string(percent < 10    ? 2
                                     : percent < 100 ? 1
                                                     : 0,
                                     ' ') +
                         std::to_string(percent) + "%";
        pieces.amount += " / " + binarySizeText(static_cast<std::int64_t>(*figures.totalBytes));
        pieces.timeLeft =
            "剩余 " + (figures.secondsLeft ? durationText(*figures.secondsLeft) : "--");
    }
    pieces.speed = binaryRateText(figures.bytesPerSecond);
    pieces.connections = "连接 " + std::to_string(figures.receiving);
    if (!figures.waitNote.empty()) {
        // Nothing flows: a speed of 0 and no time left say less than the reason.
        pieces.speed.clear();
        pieces.timeLeft.clear();
        pieces.connections.clear();
        pieces.note = figures.waitNote;
    }
    return pieces;
}

// The pieces joined in their order; bar is appended to the percentage.
std::string joined(const LinePieces& pieces, const std::string& bar) {
    std::string line;
    // Empty pieces are skipped, so a cleared piece leaves no doubled separator.
    const auto add = [&line](const std::string& piece) {
        if (piece.empty())
            return;
        if (!line.empty())
            line += separator;
        line += piece;
    };
    add(pieces.name);
    // The bar follows the percentage after one space; with no percentage (size unknown) the bar is
    // left out too.
    add(pieces.percent.empty() || bar.empty() ? pieces.percent : pieces.percent + " " + bar);
    add(pieces.amount);
    add(pieces.speed);
    add(pieces.timeLeft);
    add(pieces.connections);
    add(pieces.note);
    return line;
}

// The name cut to fit width columns with a mark that it was cut; empty when too narrow.
std::string shortenedName(const std::string& name, int width) {
    // Below shortestName columns the name is dropped whole rather than cut to a stub.
    if (width < shortestName)
        return {};
    // Three columns go to "...", so at width 20 the name keeps its first 17 columns.
    const int kept = width - static_cast<int>(shortened.size());
    return std::string(cutToWidth(name, kept)) + std::string(shortened);
}

// Drops pieces, least telling first, until the line fits in limit columns.
std::string fitted(LinePieces pieces, int limit) {
    std::string line = joined(pieces, {});
    const int excess = displayWidth(line) - limit;
    if (excess <= 0)
        return line;
    if (!pieces.name.empty()) {
        // The name gives up exactly the excess. An 80-column line with limit 70 and a 30-column
        // name asks for a 20-column name: 17 columns of it plus "...". A request below
        // shortestName empties the name.
        pieces.name = shortenedName(pieces.name, displayWidth(pieces.name) - excess);
        line = joined(pieces, {});
        if (displayWidth(line) <= limit)
            return line;
        pieces.name.clear();
    }
    // Each pass checks the line before clearing, so the connections go only if the line still
    // overflows, then the time left, then the speed. The percentage, amount and note are never
    // dropped.
    for (std::string* piece : {&pieces.connections, &pieces.timeLeft, &pieces.speed}) {
        line = joined(pieces, {});
        if (displayWidth(line) <= limit)
            return line;
        piece->clear();
    }
    // As a last resort the joined line is cut at limit columns, which takes from its end, where
    // the note sits.
    return std::string(cutToWidth(joined(pieces, {}), limit));
}

} // namespace

std::string progressText(const ProgressFigures& figures, std::string_view waitNote) {
    std::string text = "文件总大小 ";
    text += figures.totalBytes ? totalSizeText(*figures.totalBytes) : std::string(sizeUnknownText);
    text += " 已下载 " + downloadedText(figures.downloaded);
    text += " 速度 " + speedText(figures.bytesPerSecond);
    if (figures.totalBytes)
        text += " 进度 " + std::to_string(percentOf(figures)) + "%";
    if (!waitNote.empty())
        text += " " + std::string(waitNote);
    return text;
}

std::string retryWaitNote(std::int32_t retryNumber, std::string_view lastError) {
    std::string note = http::fillText(retryWaitText, {std::to_string(retryNumber)});
    if (lastError.empty())
        return note;
    return note + "：" + printableLine(lastError);
}

std::string progressBar(std::int64_t percent, int width) {
    const auto clamped = std::clamp<std::int64_t>(percent, 0, 100);
    const auto filled = static_cast<int>(clamped * width / 100);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '-') + "]";
}

std::string terminalProgressLine(const TerminalFigures& figures, int columns) {
    // One column stays free so the cursor never wraps onto a new line.
    const int limit = columns - 1;
    const LinePieces pieces = piecesOf(figures);
    if (figures.totalBytes) {
        // With 100 columns the limit is 99; a 60-column line leaves a room of 36, so the bar gets
        // min(36, 30) = 30 characters. A room of 9 gets no bar, and fitted runs instead.
        const int room = limit - displayWidth(joined(pieces, {})) - 3; // " [" and "]"
        if (room >= narrowestBar) {
            // Only the percentage feeds the bar, so the speed slot is left at 0.
            const ProgressFigures counted{figures.totalBytes, figures.downloaded, 0};
            return joined(pieces, progressBar(percentOf(counted), std::min(room, widestBar)));
        }
    }
    return fitted(pieces, limit);
}

std::string closingLine(const ClosingFigures& figures, int columns) {
    LinePieces pieces;
    pieces.name = figures.name;
    pieces.amount = binarySizeText(figures.downloaded);
    // A complete download shows its size alone; otherwise "已下载" leads, and the total follows when
    // it is known.
    if (!figures.complete) {
        pieces.amount = "已下载 " + pieces.amount;
        if (figures.totalBytes)
            pieces.amount += " / " + binarySizeText(static_cast<std::int64_t>(*figures.totalBytes));
    }
    // The time taken and the average speed sit where the progress line has speed and time
    // left, and give way in the same order.
    pieces.speed = "用时 " + elapsedText(figures.seconds);
    // The floor avoids a division by zero: 1000 bytes in 0 seconds average 1000 / 0.001 =
    // 1,000,000 bytes per second.
    const double seconds = std::max(figures.seconds, 0.001);
    pieces.timeLeft =
        "平均 " + binaryRateText(std::llround(static_cast<double>(figures.downloaded) / seconds));
    // One column stays free, as on the progress line.
    return fitted(pieces, columns - 1);
}

std::optional<std::int64_t> estimateSecondsLeft(const ProgressFigures& figures,
                                                const std::vector<std::int64_t>& recentSpeeds) {
    if (!figures.totalBytes || recentSpeeds.empty())
        return std::nullopt;
    const double mean = static_cast<double>(std::accumulate(recentSpeeds.begin(),
                                                            recentSpeeds.end(), std::int64_t{0})) /
                        static_cast<double>(recentSpeeds.size());
    if (mean <= 0)
        return std::nullopt;
    const double remaining =
        std::max(*figures.totalBytes - static_cast<double>(figures.downloaded), 0.0);
    // Speeds of 100 and 300 give a mean of 200. With 1000 bytes left that is 5 seconds, and with
    // 1001 bytes ceil(5.005) = 6. A download past its total is clamped to 0 left.
    return static_cast<std::int64_t>(std::ceil(remaining / mean));
}

int displayWidth(std::string_view utf8) {
    int width = 0;
    // Each character counts once as decodeAt reads it, so the bytes of a multi-byte character are
    // not counted separately.
    for (std::size_t offset = 0, length = 0; offset < utf8.size(); offset += length)
        width += isWide(decodeAt(utf8, offset, length)) ? 2 : 1;
    return width;
}

std::string_view cutToWidth(std::string_view utf8, int width) {
    int used = 0;
    for (std::size_t offset = 0, length = 0; offset < utf8.size(); offset += length) {
        used += isWide(decodeAt(utf8, offset, length)) ? 2 : 1;
        // A character that would pass the width is left out whole: "片名x" at width 3 keeps "片",
        // since 名 would bring the count to 4.
        if (used > width)
            return utf8.substr(0, offset);
    }
    return utf8;
}
