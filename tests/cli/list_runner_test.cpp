#include "cli/list_runner.h"
#include "cli/list_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ListSummary, CountsAndNamesEachFailureWithItsReason) {
    const std::vector<FinishedJob> finished = {
        {1, "http://a/1.swf",        true,  ""                                       },
        {2, "http://a/2.swf",        false, "网址错误，请输入swf分享链接"},
        {3, "链接列表第 7 行", false, "含有控制字符，无法使用"      },
        {4, "http://a/4.swf",        true,  ""                                       },
    };
    EXPECT_EQ(listSummary(finished, 4), (std::vector<std::string>{
                                            "共 4 个下载：成功 2 个，失败 2 个",
                                            "  [2] http://a/2.swf：网址错误，请输入swf分享链接",
                                            "  [3] 链接列表第 7 行：含有控制字符，无法使用",
                                        }));
    EXPECT_EQ(listSummary({finished[0]}, 1),
              (std::vector<std::string>{"共 1 个下载：成功 1 个，失败 0 个"}));
    // A list stopped during its second download.
    const std::vector<FinishedJob> stopped = {
        finished[0], {2, "http://a/2.swf", false, "下载已中断。"}
    };
    EXPECT_EQ(listSummary(stopped, 5), (std::vector<std::string>{
                                           "共 5 个下载：成功 1 个，失败 1 个，未开始 3 个",
                                           "  [2] http://a/2.swf：下载已中断。",
                                       }));
}

// Runs a list whose jobs end as outcomes says, in order; returns the links run.
struct FakeList {
    std::vector<JobOutcome> outcomes;
    std::vector<std::string> run;

    ListOutcome go(std::size_t jobs) {
        std::vector<DownloadJob> list;
        for (std::size_t i = 0; i < jobs; ++i)
            list.push_back(DownloadJob{.link = "http://a/" + std::to_string(i + 1) + ".swf"});
        Console console;
        return runList(list, true, console, [this](const DownloadJob& job) {
            run.push_back(job.link);
            return outcomes.at(run.size() - 1);
        });
    }
};

TEST(ListRunner, RunsEveryJobAndSucceedsOnlyWhenAllDid) {
    const JobOutcome good{exitSuccess, "", false, false, {}, {}};
    const JobOutcome bad{exitFailed, "下载失败，没有写入任何文件", false, false, {}, {}};
    const JobOutcome refused{exitUsage, "网址错误，请输入swf分享链接", false, false, {}, {}};
    const struct {
        std::vector<JobOutcome> outcomes;
        int status;
    } cases[] = {
        {{good, good, good},    exitSuccess},
        {{good, bad, good},     exitFailed },
        {{refused, good, good}, exitFailed }, // a refused entry fails the list, not the command line
    };
    for (const auto& c : cases) {
        FakeList list{c.outcomes, {}};
        const ListOutcome outcome = list.go(3);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_FALSE(outcome.taskStillRunning);
        EXPECT_EQ(list.run.size(), 3u);
    }
}

TEST(ListRunner, StoppedJobEndsTheList) {
    const JobOutcome good{exitSuccess, "", false, false, {}, {}};
    const JobOutcome stopped{exitFailed, "下载已中断。", true, false, {}, {}};
    FakeList list{
        {good,  stopped, good},
        {    }
    };
    EXPECT_EQ(list.go(3).status, exitFailed);
    EXPECT_EQ(list.run, (std::vector<std::string>{"http://a/1.swf", "http://a/2.swf"}));

    // A task that outlived its stop ends the list too, and the caller learns of it.
    const JobOutcome stillRunning{exitFailed, "下载已中断。", true, true, {}, {}};
    FakeList cutLoose{
        {stillRunning, good},
        {            }
    };
    const ListOutcome outcome = cutLoose.go(2);
    EXPECT_TRUE(outcome.taskStillRunning);
    EXPECT_EQ(cutLoose.run.size(), 1u);
}

TEST(ListRunner, LineThatCannotBeShownIsNamedByItsPlace) {
    EXPECT_EQ(shownLink({"http://a/1.swf", std::nullopt, 3, false}), "http://a/1.swf");
    EXPECT_EQ(shownLink({"", std::nullopt, 12, true}), "链接列表第 12 行");
}

} // namespace
