#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, ShowsTheWindowsFiguresOnceTheSizeIsKnown) {
    EXPECT_EQ(progressText({std::nullopt, 1536, 0}), "文件总大小 未知 已下载 1.5KB 速度 0kb/秒");
    EXPECT_EQ(progressText({1048576.0, 524288, 1536}),
              "文件总大小 1Mb 已下载 512KB 速度 1.5kb/秒 进度 50%");
    EXPECT_EQ(progressText({3.0, 2, 2}), "文件总大小 0Mb 已下载 0KB 速度 0kb/秒 进度 66%");
    EXPECT_EQ(progressText({0.0, 0, 0}), "文件总大小 0Mb 已下载 0KB 速度 0kb/秒 进度 0%");
}

TEST(ProgressLine, BarIsClampedAndFilledInProportion) {
    EXPECT_EQ(progressBar(0, 10), "[----------]");
    EXPECT_EQ(progressBar(55, 10), "[#####-----]");
    EXPECT_EQ(progressBar(100, 4), "[####]");
    EXPECT_EQ(progressBar(150, 4), "[####]");
    EXPECT_EQ(progressBar(-3, 4), "[----]");
}

TEST(ProgressLine, TerminalLineFitsTheColumnsAndDropsTheBarWhenNarrow) {
    const ProgressFigures figures{1048576.0, 262144, 1024};
    for (int columns : {40, 60, 80, 132}) {
        SCOPED_TRACE(columns);
        const std::string line = terminalProgressLine(figures, columns);
        const int width = displayWidth(line);
        const bool hasBar = line.find('[') != std::string::npos;
        EXPECT_EQ(hasBar, displayWidth(progressText(figures)) + 14 <= columns);
        if (hasBar) {
            EXPECT_EQ(width, columns - 1);
            EXPECT_NE(line.find("[#"), std::string::npos);
        }
    }
    EXPECT_EQ(terminalProgressLine({std::nullopt, 5, 0}, 200).find('['), std::string::npos);
}

TEST(ProgressLine, WideCharactersTakeTwoColumns) {
    EXPECT_EQ(displayWidth("abc"), 3);
    EXPECT_EQ(displayWidth("速度"), 4);
    EXPECT_EQ(displayWidth("1.5kb/秒"), 8);
    EXPECT_EQ(displayWidth("é"), 1);
    EXPECT_EQ(displayWidth(""), 0);
}

} // namespace
