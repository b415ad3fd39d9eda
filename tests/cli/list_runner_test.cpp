/*
 * Tests listSummary's report lines and runList, which hands each DownloadJob to a caller-given job
 * function, running up to a given number at once, and folds the JobOutcome values into one
 * ListOutcome. Fake job functions return preset outcomes in order, or block until enough jobs
 * overlap. This checks the status, how a stop ends the list, and the limit on jobs running at
 * once.
 */
#include "cli/list_runner.h"
#include "cli/list_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <string>
#include <vector>

namespace {

// The first line counts the total, the successes and the failures. Only failures follow, each with
// its number, its label and its reason.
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
    // Five jobs with two finished: the first line adds that 3 have not started.
    EXPECT_EQ(listSummary(stopped, 5), (std::vector<std::string>{
                                           "共 5 个下载：成功 1 个，失败 1 个，未开始 3 个",
                                           "  [2] http://a/2.swf：下载已中断。",
                                       }));
}

// Runs a list whose jobs end as outcomes says, in order; returns the links run.
struct FakeList {
    std::vector<JobOutcome> outcomes;
    std::vector<std::string> run;

    // Links are numbered from 1, as runList's number argument is. A limit of 1 makes the calls
    // come in order, so run.size() - 1 picks this call's outcome. at() throws if more jobs run
    // than outcomes were given.
    ListOutcome go(std::size_t jobs) {
        std::vector<DownloadJob> list;
        for (std::size_t i = 0; i < jobs; ++i)
            list.push_back(DownloadJob{.link = "http://a/" + std::to_string(i + 1) + ".swf"});
        Console console;
        return runList(list, true, 1, console,
                       [this](const DownloadJob& job, std::size_t number, Console&) {
            EXPECT_EQ(job.link, "http://a/" + std::to_string(number) + ".swf");
            run.push_back(job.link);
            return outcomes.at(run.size() - 1);
        });
    }
};

TEST(ListRunner, RunsEveryJobAndSucceedsOnlyWhenAllDid) {
    // The third value marks a job that was stopped and the fourth a task still running, as the
    // stop tests below rely on.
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
    // Each case runs all three jobs, so a failed or refused job does not end the list; it only
    // makes the status exitFailed.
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
    // The stopped second job ends the list, so the third never runs.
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

// Jobs that each wait until atOnce of them run together: they only all end when the list
// really runs that many at a time (a list run one by one would wait out every job).
struct OverlappingList {
    // running counts the jobs inside run at this moment, and mostAtOnce is the highest count seen.
    // Both are guarded by lock.
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    int mostAtOnce = 0;
    std::vector<std::size_t> numbers;

    JobOutcome run(const DownloadJob& job, std::size_t number, int atOnce, bool fails) {
        std::unique_lock guard(lock);
        EXPECT_EQ(job.link, "http://a/" + std::to_string(number) + ".swf");
        numbers.push_back(number);
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        // wait_for gives up the lock, so other jobs can enter. With 7 jobs and atOnce 3, the first
        // three wait until the third arrives; later jobs see the peak already reached and return
        // at once. If fewer ran together, each early job would wait the full 5 s.
        changed.wait_for(guard, std::chrono::seconds(5), [&] { return mostAtOnce >= atOnce; });
        --running;
        if (fails)
            return {exitFailed, "下载失败，没有写入任何文件", false, false, {}, {}};
        return {exitSuccess, "", false, false, {}, {}};
    }
};

TEST(ListRunner, RunsUpToTheGivenNumberAtOnceAndReportsEachByItsPlace) {
    constexpr int atOnce = 3;
    std::vector<DownloadJob> jobs;
    for (int i = 1; i <= 7; ++i)
        jobs.push_back(DownloadJob{.link = "http://a/" + std::to_string(i) + ".swf"});
    for (const bool withFailure : {false, true}) {
        OverlappingList list;
        Console console;
        const auto started = std::chrono::steady_clock::now();
        const ListOutcome outcome = runList(
            jobs, true, atOnce, console, [&](const DownloadJob& job, std::size_t number, Console&) {
                return list.run(job, number, atOnce, withFailure && number == 5);
            });
        // Under 4 s shows the jobs overlapped. A peak of exactly 3 shows the limit was reached and
        // never passed.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
        EXPECT_EQ(list.mostAtOnce, atOnce);
        EXPECT_EQ(outcome.status, withFailure ? exitFailed : exitSuccess);
        // Jobs finish in no fixed order, so the numbers are sorted before each is checked for
        // having run once. Job 5 failing in the second pass does not keep 6 and 7 from running.
        std::sort(list.numbers.begin(), list.numbers.end());
        EXPECT_EQ(list.numbers, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));
    }
}

TEST(ListRunner, StopWhileSeveralRunStartsNoFurtherJob) {
    std::vector<DownloadJob> jobs;
    for (int i = 1; i <= 6; ++i)
        jobs.push_back(DownloadJob{.link = "http://a/" + std::to_string(i) + ".swf"});
    std::atomic<int> started{0};
    Console console;
    const ListOutcome outcome =
        runList(jobs, true, 2, console, [&](const DownloadJob&, std::size_t number, Console&) {
            ++started;
            const bool stopped = number == 1;
            if (!stopped) // the others take long enough for the stop to be seen
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return JobOutcome{exitFailed, "下载已中断。", stopped, false, {}, {}};
        });
    EXPECT_EQ(outcome.status, exitFailed);
    EXPECT_LE(started.load(), 3); // the first stops; at most the one beside it and one more
}

TEST(ListRunner, LineThatCannotBeShownIsNamedByItsPlace) {
    // A usable entry is shown by its link; an entry flagged for control characters is shown by its
    // line number in the list.
    EXPECT_EQ(shownLink({"http://a/1.swf", std::nullopt, 3, false}), "http://a/1.swf");
    EXPECT_EQ(shownLink({"", std::nullopt, 12, true}), "链接列表第 12 行");
}

} // namespace
