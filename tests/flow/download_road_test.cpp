// A download from the start click to the finished file: the progress display while the
// file arrives, the file under its typed name, the closing message, the idle window, and
// a second download in the same run.

#include "flow/flow_fixture.h"

#include "driver/picture.h"

#include <algorithm>
#include <set>
#include <vector>

namespace flow {
namespace {

using namespace std::chrono_literals;
using testsupport::fileReply;
using testsupport::patternBytes;
using ui::driver::holdForPicture;
using ui::driver::waitUntil;

RECT screenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() > end.size() && text.ends_with(end);
}

// The number in front of the unit, when the text is exactly a number and the unit.
std::optional<double> valueBefore(const std::string& text, std::string_view unit) {
    if (!endsWith(text, unit))
        return std::nullopt;
    std::string number = text.substr(0, text.size() - unit.size());
    char* end = nullptr;
    double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size())
        return std::nullopt;
    return value;
}

using DownloadRoad = DownloadFlow;

TEST_F(DownloadRoad, PlayerLinkDownloadsWithProgressIntoTheNamedFileThenTheWindowIsIdle) {
    // A quarter of a MiB over several seconds, so that the display moves on every tick.
    const std::string video = patternBytes(262144, 7);
    testsupport::ReplyScript slow = fileReply(video);
    slow.dripChunk = 4096;
    slow.dripDelay = 250ms;
    server.serve(derivedTarget("v"), slow);
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "第1集"));
    ASSERT_TRUE(click("按钮_开始下载"));

    const DWORD processId = GetProcessId(app->process());
    std::vector<ProgressView> seen;
    bool pictured = false;
    ASSERT_TRUE(waitUntil(
        [&] {
        seen.push_back(progress());
        const ProgressView& now = seen.back();
        if (!pictured && now.bar > 0 && now.bar < 100) {
            EXPECT_TRUE(holdForPicture("download-running", screenRect(app->window())));
            pictured = true;
        }
        return !visibleMessageBoxes(processId).empty();
        },
        30s));
    HWND box = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    {
        SCOPED_TRACE("idle before the closing message shows");
        expectIdle();
    }
    RECT both{};
    RECT window = screenRect(app->window()), message = screenRect(box);
    UnionRect(&both, &window, &message);
    EXPECT_TRUE(holdForPicture("download-finished", both));
    ASSERT_TRUE(answer(box, IDOK));

    EXPECT_EQ(readWholeFile(folder.file("第1集.mp4")), video);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"第1集.mp4"});
    std::vector<testsupport::RecordedRequest> probes = server.requestsFor("/probe");
    ASSERT_EQ(probes.size(), 1u) << "one connection test per start";
    EXPECT_EQ(probes[0].header("User-Agent"), "test");
    EXPECT_GE(server.requestsFor(derivedTarget("v")).size(), 5u)
        << "the task asks for five connections";

    // What the window showed while the file arrived.
    std::set<std::string> downloadedTexts;
    std::set<int> barsSoFar{0}; // the bar's position before the download
    bool sizeShown = false, speedShown = false, barMoved = false;
    std::string firstPercent;
    for (const ProgressView& view : seen) {
        if (view.totalSize.empty() && view.downloaded.empty())
            continue; // before the first figures, or after the end
        SCOPED_TRACE(view.totalSize + " " + view.downloaded + " " + view.speed + " " +
                     view.percent);
        sizeShown = sizeShown || view.totalSize == "0.25Mb";
        if (!view.downloaded.empty()) {
            EXPECT_TRUE(valueBefore(view.downloaded, "KB"));
            downloadedTexts.insert(view.downloaded);
        }
        if (auto speed = valueBefore(view.speed, "kb/秒"))
            speedShown = speedShown || *speed > 0;
        barMoved = barMoved || (view.bar > 0 && view.bar < 100);
        if (!view.percent.empty()) {
            std::optional<double> percent = valueBefore(view.percent, "%");
            ASSERT_TRUE(percent);
            if (firstPercent.empty())
                firstPercent = view.percent;
            EXPECT_TRUE(barsSoFar.count(static_cast<int>(*percent)))
                << "the percentage shows the bar of the tick before";
        }
        barsSoFar.insert(view.bar);
    }
    EXPECT_TRUE(sizeShown) << "262144 bytes are 0.25Mb";
    EXPECT_GE(downloadedTexts.size(), 2u) << "the downloaded amount grows";
    EXPECT_TRUE(speedShown);
    EXPECT_TRUE(barMoved);
    EXPECT_EQ(firstPercent, "0%") << "the first tick shows the bar before the download";
    // The button is disabled from the click (which the first samples may precede) until
    // the end, and the figures show only in between or while the window goes idle.
    auto disabled = [](const ProgressView& view) { return !view.startEnabled; };
    auto firstDisabled = std::find_if(seen.begin(), seen.end(), disabled);
    auto afterLastDisabled = std::find_if(seen.rbegin(), seen.rend(), disabled).base();
    ASSERT_TRUE(firstDisabled != seen.end());
    EXPECT_TRUE(std::all_of(firstDisabled, afterLastDisabled, disabled))
        << "the start button stays disabled while the file arrives";
    EXPECT_TRUE(std::none_of(seen.begin(), firstDisabled, [](const ProgressView& view) {
        return !view.totalSize.empty() || !view.downloaded.empty();
    }));

    EXPECT_TRUE(staysWithoutMessage(1200ms)) << "no tick after the end";
    SCOPED_TRACE("idle after the closing message");
    expectIdle();
}

TEST_F(DownloadRoad, NameTypedWhileTheFileArrivesIsTheNameItGets) {
    const std::string video = patternBytes(40000, 6);
    testsupport::ReplyScript slow = fileReply(video);
    slow.dripChunk = 2000;
    slow.dripDelay = 200ms;
    server.serve(derivedTarget("v"), slow);
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "旧名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    ASSERT_TRUE(waitUntil([&] { return !progress().startEnabled; }));
    ASSERT_TRUE(typeInto("编辑框_文件名", "新名"));
    EXPECT_FALSE(progress().startEnabled) << "still downloading: the change came in time";
    HWND box = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_EQ(readWholeFile(folder.file("新名.mp4")), video);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"新名.mp4"});
}

TEST_F(DownloadRoad, SecondDownloadInTheSameRunAfterAStartThatCameTooEarly) {
    const std::string first = patternBytes(30000, 1), second = patternBytes(50000, 2);
    server.serve(derivedTarget("v"), fileReply(first));
    server.serve(derivedTarget("w"), fileReply(second));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "第1集"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND firstDone = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(firstDone);

    // The first task ends only when its closing message is answered: a start before that
    // is refused, and the window says so and stays idle. The link is changed after the
    // folder was chosen, which asks for no new check.
    ASSERT_TRUE(typeInto("编辑框_分享链接", playerLink("w")));
    ASSERT_TRUE(typeInto("编辑框_文件名", "第2集"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND refused =
        expectMessage("下载任务无法启动，请稍后重试", "下载失败", Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(refused);
    ASSERT_TRUE(answer(refused, IDOK));
    expectIdle();
    ASSERT_TRUE(answer(firstDone, IDOK));

    ASSERT_TRUE(click("按钮_开始下载"));
    HWND secondDone = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(secondDone);
    ASSERT_TRUE(answer(secondDone, IDOK));
    expectIdle();
    EXPECT_EQ(readWholeFile(folder.file("第1集.mp4")), first);
    EXPECT_EQ(readWholeFile(folder.file("第2集.mp4")), second);
    std::vector<std::string> expected{"第1集.mp4", "第2集.mp4"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.entries(), expected);
}

} // namespace
} // namespace flow
