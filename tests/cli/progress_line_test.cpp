#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ProgressLine, ShowsTheWindowsFiguresOnceTheSizeIsKnown) {
    EXPECT_EQ(progressText({std::nullopt, 1536, 0}), "文件总大小 未知 已下载 1.5KB 速度 0kb/秒");
    EXPECT_EQ(progressText({1048576.0, 524288, 1536}),
              "文件总大小 1Mb 已下载 512KB 速度 1.5kb/秒 进度 50%");
    EXPECT_EQ(progressText({3.0, 2, 2}), "文件总大小 0Mb 已下载 0KB 速度 0kb/秒 进度 66%");
    EXPECT_EQ(progressText({0.0, 0, 0}), "文件总大小 0Mb 已下载 0KB 速度 0kb/秒 进度 0%");
}

// Past 2^31 a 32-bit count turns negative, past 2^32 it starts again near zero.
TEST(ProgressLine, FiguresPastTwoAndFourGiBAreWhole) {
    const struct {
        ProgressFigures figures;
        const char* text;
    } cases[] = {
        {{3221225472.0, 2147483648, 2147483648},
         "文件总大小 3072Mb 已下载 2097152KB 速度 2097152kb/秒 进度 66%"                                   },
        {{4831838208.0, 4296015872, 0},           "文件总大小 4608Mb 已下载 4195328KB 速度 0kb/秒 进度 88%"},
        {{10737430585.0, 4294968832, 2147484672},
         "文件总大小 10240.01Mb 已下载 4194305.5KB 速度 2097153kb/秒 进度 39%"                             },
        {{10737430585.0, 10737430585, 0},
         "文件总大小 10240.01Mb 已下载 10485772.06KB 速度 0kb/秒 进度 100%"                                },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(progressText(c.figures), c.text);
    }

    TerminalFigures terminal;
    terminal.name = "big.mp4";
    terminal.totalBytes = 4831838208.0;
    terminal.downloaded = 4296015872;
    terminal.bytesPerSecond = 536870912;
    terminal.secondsLeft = 1;
    terminal.receiving = 5;
    EXPECT_EQ(terminalProgressLine(terminal, 102),
              "big.mp4   88% [##########################----]  4.0 GiB / 4.5 GiB  512.0 MiB/秒  "
              "剩余 1秒  连接 5");

    const ClosingFigures done{"big.mp4", 10737418240.0, 10737418240, true, 20.0};
    EXPECT_EQ(closingLine(done, 80), "big.mp4  10.0 GiB  用时 20秒  平均 512.0 MiB/秒");
    const ClosingFigures stopped{"big.mp4", 10737418240.0, 4294967296, false, 8.0};
    EXPECT_EQ(closingLine(stopped, 80),
              "big.mp4  已下载 4.0 GiB / 10.0 GiB  用时 8.0秒  平均 512.0 MiB/秒");
    EXPECT_EQ(estimateSecondsLeft({10737418240.0, 4294967296, 0}, {2147483648}), 3);
}

TEST(ProgressLine, BarIsClampedAndFilledInProportion) {
    EXPECT_EQ(progressBar(0, 10), "[----------]");
    EXPECT_EQ(progressBar(55, 10), "[#####-----]");
    EXPECT_EQ(progressBar(100, 4), "[####]");
    EXPECT_EQ(progressBar(150, 4), "[####]");
    EXPECT_EQ(progressBar(-3, 4), "[----]");
}

// 118 MiB of 256 MiB at 40 MiB/s with five connections receiving.
TerminalFigures halfWay() {
    TerminalFigures figures;
    figures.name = "片名.mp4";
    figures.totalBytes = 268435456.0;
    figures.downloaded = 123731968;
    figures.bytesPerSecond = 41943040;
    figures.secondsLeft = 3;
    figures.receiving = 5;
    return figures;
}

TEST(ProgressLine, TerminalLineReadsAtAGlance) {
    EXPECT_EQ(terminalProgressLine(halfWay(), 102),
              "片名.mp4   46% [#############-----------------]  118.0 MiB / 256.0 MiB  "
              "40.0 MiB/秒  剩余 3秒  连接 5");

    TerminalFigures unknown;
    unknown.downloaded = 1536;
    unknown.receiving = 1;
    EXPECT_EQ(terminalProgressLine(unknown, 80), "1.5 KiB  0 B/秒  连接 1");

    TerminalFigures stalled = halfWay();
    stalled.secondsLeft.reset();
    stalled.bytesPerSecond = 0;
    stalled.receiving = 0;
    EXPECT_EQ(terminalProgressLine(stalled, 70),
              "片名.mp4   46%  118.0 MiB / 256.0 MiB  0 B/秒  剩余 --  连接 0");
}

TEST(ProgressLine, TerminalLineGivesUpPiecesInOrderAsTheTerminalNarrows) {
    TerminalFigures figures = halfWay();
    figures.name = "a-rather-long-file-name.mp4";
    // Narrowing: the bar shrinks and goes, the name is shortened and goes, then the
    // connections, the time left and the speed; the rest is cut.
    const struct {
        int columns;
        const char* text;
    } cases[] = {
        {120, "a-rather-long-file-name.mp4   46% [#############----------------]  118.0 MiB"            },
        {101, "a-rather-long-file-name.mp4   46% [####------]  118.0 MiB"                               },
        {100,
         "a-rather-long-file-name.mp4   46%  118.0 MiB / 256.0 MiB  40.0 MiB/秒  剩余 3秒  连接 5"},
        {88,
         "a-rather-long-file-name.mp4   46%  118.0 MiB / 256.0 MiB  40.0 MiB/秒  剩余 3秒  连接 5"},
        {80,  "a-rather-long-fi...   46%  118.0 MiB / 256.0 MiB  40.0 MiB/秒  剩余 3秒  连接 5"   },
        {70,  " 46%  118.0 MiB / 256.0 MiB  40.0 MiB/秒  剩余 3秒  连接 5"                        },
        {59,  " 46%  118.0 MiB / 256.0 MiB  40.0 MiB/秒  剩余 3秒  连接 5"                        },
        {58,  " 46%  118.0 MiB / 256.0 MiB  40.0 MiB/秒  剩余 3秒"                                  },
        {50,  " 46%  118.0 MiB / 256.0 MiB  40.0 MiB/秒"                                               },
        {40,  " 46%  118.0 MiB / 256.0 MiB"                                                             },
        {20,  " 46%  118.0 MiB / 2"                                                                     },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string line = terminalProgressLine(figures, c.columns);
        EXPECT_LE(displayWidth(line), c.columns - 1) << line;
        EXPECT_EQ(line.substr(0, std::string(c.text).size()), c.text);
    }
    // Whatever the width, the line never wraps.
    for (int columns = 1; columns <= 140; ++columns)
        EXPECT_LE(displayWidth(terminalProgressLine(figures, columns)), std::max(columns - 1, 0))
            << columns;
}

TEST(ProgressLine, WaitNoteTellsTheRetryAndTheLastError) {
    EXPECT_EQ(retryWaitNote(3, "连接 [127.0.0.1:9]失败"),
              "等待第 3 次重试：连接 [127.0.0.1:9]失败");
    EXPECT_EQ(retryWaitNote(1, ""), "等待第 1 次重试");
    // A cause that quotes a server cannot break the line or act on the terminal.
    EXPECT_EQ(retryWaitNote(2, "重定向到 [a\r\n\x1b[2Jb\x7f]"),
              "等待第 2 次重试：重定向到 [a???[2Jb?]");

    const std::string note = retryWaitNote(3, "连接 [127.0.0.1:9]失败");
    EXPECT_EQ(progressText({std::nullopt, 0, 0}, note),
              "文件总大小 未知 已下载 0KB 速度 0kb/秒 等待第 3 次重试：连接 [127.0.0.1:9]失败");
    EXPECT_EQ(
        progressText({1048576.0, 524288, 0}, note),
        "文件总大小 1Mb 已下载 512KB 速度 0kb/秒 进度 50% 等待第 3 次重试：连接 [127.0.0.1:9]失败");
}

TEST(ProgressLine, TerminalWaitNoteStandsForSpeedTimeAndConnections) {
    TerminalFigures unknown;
    unknown.name = "a.mp4";
    unknown.waitNote = "等待第 3 次重试：连接 [127.0.0.1:9]失败";
    EXPECT_EQ(terminalProgressLine(unknown, 80),
              "a.mp4  0 B  等待第 3 次重试：连接 [127.0.0.1:9]失败");

    TerminalFigures known = halfWay();
    known.bytesPerSecond = 0;
    known.receiving = 0;
    known.waitNote = unknown.waitNote;
    EXPECT_EQ(terminalProgressLine(known, 100),
              "片名.mp4   46% [########----------]  118.0 MiB / 256.0 MiB  "
              "等待第 3 次重试：连接 [127.0.0.1:9]失败");
    // Narrower: the bar and the name go first, then the note is cut at its end.
    EXPECT_EQ(terminalProgressLine(known, 70),
              " 46%  118.0 MiB / 256.0 MiB  等待第 3 次重试：连接 [127.0.0.1:9]失败");
    EXPECT_EQ(terminalProgressLine(known, 40), " 46%  118.0 MiB / 256.0 MiB  等待第 3 ");
    for (int columns = 1; columns <= 140; ++columns)
        EXPECT_LE(displayWidth(terminalProgressLine(known, columns)), std::max(columns - 1, 0))
            << columns;
}

TEST(ProgressLine, ClosingLineGivesSizeTimeAndAverageSpeed) {
    ClosingFigures done{"片名.mp4", 268435456.0, 268435456, true, 6.4};
    EXPECT_EQ(closingLine(done, 80), "片名.mp4  256.0 MiB  用时 6.4秒  平均 40.0 MiB/秒");
    ClosingFigures stopped{"片名.mp4", 268435456.0, 123731968, false, 125};
    EXPECT_EQ(closingLine(stopped, 80),
              "片名.mp4  已下载 118.0 MiB / 256.0 MiB  用时 2分05秒  平均 966.7 KiB/秒");
    EXPECT_EQ(closingLine(stopped, 44), "已下载 118.0 MiB / 256.0 MiB  用时 2分05秒");
    ClosingFigures instant{"", 10.0, 10, true, 0};
    EXPECT_EQ(closingLine(instant, 80), "10 B  用时 0.0秒  平均 9.8 KiB/秒");
}

TEST(ProgressLine, TimeLeftFollowsTheRecentSpeedsAndRoundsUp) {
    const ProgressFigures figures{1000.0, 400, 0};
    EXPECT_EQ(estimateSecondsLeft(figures, {100}), 6);
    EXPECT_EQ(estimateSecondsLeft(figures, {50, 150, 100}), 6);
    EXPECT_EQ(estimateSecondsLeft(figures, {70}), 9); // 8.57 rounds up
    EXPECT_EQ(estimateSecondsLeft({1000.0, 1000, 0}, {100}), 0);
    EXPECT_EQ(estimateSecondsLeft({1000.0, 1200, 0}, {100}), 0);
    EXPECT_EQ(estimateSecondsLeft(figures, {0, 0}), std::nullopt);
    EXPECT_EQ(estimateSecondsLeft(figures, {}), std::nullopt);
    EXPECT_EQ(estimateSecondsLeft({std::nullopt, 400, 0}, {100}), std::nullopt);
}

TEST(ProgressLine, WideCharactersTakeTwoColumns) {
    EXPECT_EQ(displayWidth("abc"), 3);
    EXPECT_EQ(displayWidth("速度"), 4);
    EXPECT_EQ(displayWidth("1.5kb/秒"), 8);
    EXPECT_EQ(displayWidth("é"), 1);
    EXPECT_EQ(displayWidth(""), 0);
}

TEST(ProgressLine, CutsFallBetweenCharacters) {
    EXPECT_EQ(cutToWidth("abc", 2), "ab");
    EXPECT_EQ(cutToWidth("速度", 3), "速"); // half a wide character does not fit
    EXPECT_EQ(cutToWidth("速度", 4), "速度");
    EXPECT_EQ(cutToWidth("a速", 2), "a");
    EXPECT_EQ(cutToWidth("abc", 0), "");
}

} // namespace
