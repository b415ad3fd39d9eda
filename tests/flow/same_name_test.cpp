// Files that are in the way: the engine's question when its own file name is taken, and
// the replace-or-rename question when the typed name is taken at the end.

#include "flow/flow_fixture.h"

#include <algorithm>
#include <vector>

namespace flow {
namespace {

using testsupport::fileReply;
using testsupport::patternBytes;

// The engine's question when the file named after the video id is already in the folder; the box
// text must match it exactly.
constexpr const char* fileExistsQuestion = "文件已存在,继续下载吗?";
// The question that follows a finished download when the typed name is taken: yes replaces the
// older file, no keeps it and saves the download under a numbered name.
constexpr const char* replaceQuestion = "下载完成，是否替换同名文件（选是直接替换；选否重命名）？";

// Takes the list by value and returns it sorted, so an expected list does not depend on the order
// its names are written in.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Each test serves one video at the derived target of "v" and compares folder contents against two
// strings that differ, so a read tells which file ended up where.
class SameName : public DownloadFlow {
protected:
    // Starts the program, enters the video "v" under name and clicks start.
    bool startDownloadOf(const std::string& name) {
        // The reply is registered before the program starts, so the first request already finds
        // it.
        server.serve(derivedTarget("v"), fileReply(video));
        return startProgram() && prepareDownload("v", name) && click("按钮_开始下载");
    }
    // The ASSERTs here return only from this helper, not from the test, so a test that calls it
    // goes on to its own checks even after a failure.
    void expectFinished() {
        HWND done = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
        ASSERT_TRUE(done);
        ASSERT_TRUE(answer(done, IDOK));
        expectIdle();
    }

    // Forty thousand bytes of pattern 3, never equal to older, so each file comparison below names
    // one source.
    const std::string video = patternBytes(40000, 3);
    const std::string older = "an older file of that name";
};

// The engine's own name v.mp4 is taken; after yes, v.mp4 still holds the older text and the
// download sits only under the typed name, with nothing else in the folder.
TEST_F(SameName, EngineFileTakenAndYesDownloadsBesideItThenUnderTheTypedName) {
    ASSERT_TRUE(writeWholeFile(folder.file("v.mp4"), older));
    ASSERT_TRUE(startDownloadOf("片名"));
    HWND question = expectMessage(fileExistsQuestion, "请选择", Buttons::yesNo, BoxIcon::none);
    ASSERT_TRUE(question);
    // This question leaves the main window enabled, unlike the empty-name message in the
    // start-check tests.
    EXPECT_TRUE(IsWindowEnabled(app->window())) << "the window stays usable meanwhile";
    ASSERT_TRUE(answer(question, IDYES));
    expectFinished();
    EXPECT_EQ(readWholeFile(folder.file("v.mp4")), older);
    EXPECT_EQ(readWholeFile(folder.file("片名.mp4")), video);
    EXPECT_EQ(folder.entries(), sorted({"v.mp4", "片名.mp4"}));
}

TEST_F(SameName, EngineFileTakenAndNoTouchesNoFileAndSaysNothingWasWritten) {
    ASSERT_TRUE(writeWholeFile(folder.file("v.mp4"), older));
    ASSERT_TRUE(writeWholeFile(folder.file("片名.mp4"), older + " too"));
    ASSERT_TRUE(startDownloadOf("片名"));
    HWND question = expectMessage(fileExistsQuestion, "请选择", Buttons::yesNo, BoxIcon::none);
    ASSERT_TRUE(question);
    ASSERT_TRUE(answer(question, IDNO));
    // No replace question about the file at the typed name: the task has no file to offer.
    std::optional<MessageBoxView> next = waitForMessageBox(*app);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, "下载失败，没有写入任何文件");
    EXPECT_EQ(next->caption, "下载失败");
    EXPECT_TRUE(next->ok && !next->yes && !next->no);
    EXPECT_EQ(next->icon, BoxIcon::none);
    ASSERT_TRUE(answer(next->box, IDOK));
    expectIdle();
    EXPECT_EQ(readWholeFile(folder.file("v.mp4")), older);
    EXPECT_EQ(readWholeFile(folder.file("片名.mp4")), older + " too");
    EXPECT_EQ(folder.entries(), sorted({"v.mp4", "片名.mp4"}));
}

TEST_F(SameName, TypedNameTakenAndYesReplacesTheOlderFile) {
    ASSERT_TRUE(writeWholeFile(folder.file("片名.mp4"), older));
    ASSERT_TRUE(startDownloadOf("片名"));
    HWND question = expectMessage(replaceQuestion, "请选择", Buttons::yesNo, BoxIcon::question);
    ASSERT_TRUE(question);
    // The start button is already disabled while the question is still showing.
    EXPECT_FALSE(progress().startEnabled) << "the window goes idle after the answer";
    ASSERT_TRUE(answer(question, IDYES));
    expectFinished();
    EXPECT_EQ(readWholeFile(folder.file("片名.mp4")), video);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"片名.mp4"});
}

TEST_F(SameName, TypedNameTakenAndNoKeepsTheOlderFileAndNumbersTheDownload) {
    ASSERT_TRUE(writeWholeFile(folder.file("片名.mp4"), older));
    ASSERT_TRUE(startDownloadOf("片名"));
    HWND question = expectMessage(replaceQuestion, "请选择", Buttons::yesNo, BoxIcon::question);
    ASSERT_TRUE(question);
    ASSERT_TRUE(answer(question, IDNO));
    expectFinished();
    EXPECT_EQ(readWholeFile(folder.file("片名.mp4")), older);
    std::vector<std::string> names = folder.entries();
    ASSERT_EQ(names.size(), 2u);
    // With exactly two entries, the one that is not 片名.mp4 is the numbered download, for example
    // 片名_3.mp4.
    std::string numbered = names[0] == "片名.mp4" ? names[1] : names[0];
    ASSERT_TRUE(numbered.starts_with("片名_") && numbered.ends_with(".mp4")) << numbered;
    // atoi reads the part between prefix and extension; the next check rebuilds the name from that
    // number, so 片名_01.mp4 becomes 片名_1.mp4 and fails, as do trailing letters.
    int number = std::atoi(numbered.substr(5, numbered.size() - 9).c_str());
    EXPECT_EQ(numbered, "片名_" + std::to_string(number) + ".mp4");
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 1000);
    EXPECT_EQ(readWholeFile(folder.file(numbered)), video);
}

// The typed name gives the same file the engine writes, so there is nothing to rename and no
// question appears.
TEST_F(SameName, TypedNameEqualToTheEngineFileKeepsTheDownloadWithoutAQuestion) {
    ASSERT_TRUE(startDownloadOf("v"));
    std::optional<MessageBoxView> box = waitForMessageBox(*app);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "下载完成") << "no question about the download itself";
    ASSERT_TRUE(answer(box->box, IDOK));
    expectIdle();
    EXPECT_EQ(readWholeFile(folder.file("v.mp4")), video);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"v.mp4"});
}

TEST_F(SameName, TypedNameTheFileSystemRefusesKeepsTheDownloadAndSaysWhereItIs) {
    // Windows refuses '|' in file names, so the rename fails; the download stays at v.mp4 and the
    // message gives its full path.
    ASSERT_TRUE(startDownloadOf("片|名"));
    HWND box =
        expectMessage("下载完成，但无法保存为指定的文件名，文件保存在：" + folder.file("v.mp4"),
                      "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    // The window is already idle while the box is still open.
    expectIdle();
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_EQ(readWholeFile(folder.file("v.mp4")), video);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"v.mp4"});
}

} // namespace
} // namespace flow
