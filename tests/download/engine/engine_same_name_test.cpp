/*
 * Drives the download engine against a scripted server when the target name is already taken. It
 * covers the caller's answers to the file-exists question, the names the engine derives from the
 * reply, a FIFO in place of the file, and a stop that arrives before the question is asked. Each
 * test adds one task with addTask, waits for the recorder's end event and for the download to go
 * idle, then compares the folder listing, file contents, event order and log lines. The fixture
 * serves a 30000-byte pattern at /clip.mp4 before any test body runs.
 */
#include "download/download.h"
#include "download/download_slot.h"
#include "download/engine/engine_fixture.h"
#include "download/engine/engine_test_base.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using enginetest::EventRecorder;
using enginetest::RecordedEvent;
using testsupport::ReplyScript;
using testsupport::TempFolder;

// Outcome code the end event carries in arg4 when the file was fully written, cast once so it
// compares directly with the plain int32 fields of RecordedEvent.
constexpr std::int32_t complete = static_cast<std::int32_t>(TaskOutcome::complete);

class EngineSameName : public enginetest::EngineTest {
protected:
    void SetUp() override {
        enginetest::EngineTest::SetUp();
        // Runs after the base SetUp has waited for the server, so the route exists before any test
        // adds a task; tests that need other replies serve their own paths as well.
        server.serve("/clip.mp4", testsupport::fileReply(content));
    }

    // Derived members are initialised before SetUp is called, so content already holds its 30000
    // bytes when SetUp serves it.
    const std::string content = testsupport::patternBytes(30000);
};

// Reduces the recorded events to their type numbers in arrival order, so a whole sequence can be
// compared with enginetest::numbers in one check.
std::vector<std::int32_t> typesOf(const EventRecorder& recorder) {
    std::vector<std::int32_t> types;
    for (const RecordedEvent& event : recorder.events())
        types.push_back(event.type);
    return types;
}

TEST_F(EngineSameName, AnswersToFileExists) {
    // answer is what the file-exists callback returns. The cases show 0 renaming with a number, 1
    // giving up, 2 retrying the same path, and any other value ending quietly with no clash log
    // line.
    struct Case {
        const char* title;
        std::int32_t answer;
        std::vector<std::string> existing;
        bool deleteBeforeAnswer;
        std::string folderAfter; // besides the existing files
        std::string message;     // expected log line ("" for none), %s: the path
    } cases[] = {
        {"rename",                     0, {"clip.mp4"},                false, "clip(1).mp4", "发现同名文件, 系统自动更名为%s" },
        {"rename twice",
         0,                               {"clip.mp4", "clip(1).mp4"},
         false,                                                               "clip(2).mp4",
         "发现同名文件, 系统自动更名为%s"                                                                                     },
        {"give up",                    1, {"clip.mp4"},                false, "",            "发现同名文件, 用户选择放弃下载"},
        {"keep the path, still taken", 2, {"clip.mp4"},                false, "",            "发现同名文件, 用户更名为%s"       },
        {"keep the path, replaced",
         2,                               {"clip.mp4"},
         true,                                                                "clip.mp4",
         "发现同名文件, 用户更名为%s"                                                                                           },
        {"other answer",               7, {"clip.mp4"},                false, "",            ""                                            },
        {"running out of numbers",
         0,                               {"clip(0).mp4"},
         false,                                                               "",
         "发现同名文件，超过系统自动更名次数"                                                                             },
    };
    // Each case gets a fresh folder and recorder, but the download object is shared, so waiting
    // for idle at the end keeps one case's task from overlapping the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        for (const std::string& name : c.existing)
            ASSERT_TRUE(testsupport::writeFile(folder.file(name), "old!"));
        // The last case targets the numbered file itself rather than the folder, which makes the
        // engine hit its limit on automatic renaming and end without a file instead of picking
        // another number.
        std::string target =
            c.existing.front() == "clip(0).mp4" ? folder.file("clip(0).mp4") : folder.path();
        EventRecorder recorder;
        // Called when the engine asks about the taken name. It checks the sizes passed along, may
        // delete the old file first, and returns the case's answer.
        recorder.answerFileExists([&](const RecordedEvent& event) {
            EXPECT_EQ(event.arg3, 4);     // size of the existing file
            EXPECT_EQ(event.arg4, 30000); // total size
            // Deleting before the answer makes answer 2 succeed: the engine retries the same name,
            // finds it free and writes clip.mp4.
            if (c.deleteBeforeAnswer)
                std::remove(folder.file("clip.mp4").c_str());
            return c.answer;
        });
        ASSERT_TRUE(
            addTask(download, enginetest::programParam(server.url("/clip.mp4"), target, recorder)));
        ASSERT_TRUE(recorder.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));

        // created is the full path of the new file, or empty when the case expects no download at
        // all.
        std::string created = c.folderAfter.empty() ? "" : folder.file(c.folderAfter);
        std::vector<std::string> names = c.existing;
        // In the replaced case folderAfter names the file that was deleted and rewritten, so it is
        // not listed twice.
        if (!c.folderAfter.empty() && !c.deleteBeforeAnswer)
            names.push_back(c.folderAfter);
        // The expected listing is sorted names joined by single spaces. For example, "rename
        // twice" gives "clip(1).mp4 clip(2).mp4 clip.mp4", because '(' sorts before '.'.
        std::sort(names.begin(), names.end());
        std::string expectedListing;
        for (const std::string& name : names)
            expectedListing += (expectedListing.empty() ? "" : " ") + name;
        EXPECT_EQ(testsupport::listFolder(folder.path()), expectedListing);
        if (!created.empty()) {
            EXPECT_EQ(testsupport::fileDifference(created, content), "");
            EXPECT_EQ(recorder.end()->arg4, complete);
        } else {
            // Without a new file, the task must end right after the question with a failed
            // connection, and every old file keeps its four bytes.
            EXPECT_EQ(
                typesOf(recorder),
                enginetest::numbers({DownloadEvent::connectionStarted, DownloadEvent::fileExists,
                                     DownloadEvent::connectionFailed, DownloadEvent::taskEnded}));
            for (const std::string& name : c.existing)
                EXPECT_EQ(testsupport::readFile(folder.file(name)), "old!");
        }
        // %s in the message stands for the new file's path; cases without a new file use the first
        // existing path instead.
        std::string path = created.empty() ? folder.file(c.existing.front()) : created;
        std::string expected = c.message;
        if (auto marker = expected.find("%s"); marker != std::string::npos)
            expected.replace(marker, 2, path);
        if (!expected.empty()) {
            EXPECT_TRUE(recorder.logged(expected)) << recorder.logText();
        } else {
            // With no expected message, no log line may contain the clash prefix that all the
            // expected messages share.
            for (const auto& line : recorder.logs())
                EXPECT_EQ(line.message.find("发现同名文件"), std::string::npos) << line.message;
        }
    }
}

// With no event callback there is nobody to ask, so the engine renames on its own: clip.mp4 keeps
// its old content, the data goes to clip(1).mp4, and the log line is the same as for answer 0.
TEST_F(EngineSameName, WithoutEventRoutineTheNewFileIsRenamed) {
    TempFolder folder;
    ASSERT_TRUE(testsupport::writeFile(folder.file("clip.mp4"), "old!"));
    EventRecorder recorder;
    TaskParam param = enginetest::programParam(server.url("/clip.mp4"), folder.path(), recorder);
    param.eventCallback = nullptr;
    ASSERT_TRUE(addTask(download, param));
    ASSERT_TRUE(enginetest::waitUntilIdle(download));
    EXPECT_EQ(testsupport::readFile(folder.file("clip.mp4")), "old!");
    EXPECT_EQ(testsupport::fileDifference(folder.file("clip(1).mp4"), content), "");
    EXPECT_TRUE(recorder.logged("发现同名文件, 系统自动更名为" + folder.file("clip(1).mp4")));
}

// The name a task gives its file when the local target is a folder.
TEST_F(EngineSameName, NamesFromOutsideBecomeVisibleFilesThatFit) {
    // A 300-character name plus extension, longer than the local path limit allows once the folder
    // is put in front.
    const std::string longName = std::string(300, 'q') + ".mp4";
    ReplyScript emptyName = testsupport::fileReply(content);
    // An empty filename in Content-Disposition makes the engine fall back to the last part of the
    // address, clip.mp4.
    emptyName.extraHeaders = "Content-Disposition: attachment; filename=\"\"\r\n";
    ReplyScript dotName = testsupport::fileReply(content);
    // A name with a leading dot is expected to come out with an underscore in front of it.
    dotName.extraHeaders = "Content-Disposition: attachment; filename=\".bash_profile\"\r\n";
    server.serve("/v/clip.mp4", emptyName);
    server.serve("/v/dot.mp4", dotName);
    server.serve("/v/" + longName, testsupport::fileReply(content));
    struct Case {
        std::string path;
        std::string name; // empty: the long name, shortened to fit the path limit
    } cases[] = {
        {"/v/clip.mp4",    "clip.mp4"      },
        {"/v/dot.mp4",     "_.bash_profile"},
        {"/v/" + longName, ""              },
    };
    // c is taken by value so that the long-name case can fill in its expected name below.
    for (Case c : cases) {
        // Only the first 20 characters are traced, so the 300-character path does not flood the
        // output.
        SCOPED_TRACE(c.path.substr(0, 20));
        TempFolder folder;
        if (c.name.empty())
            c.name = std::string(engine::localPathLimit - folder.path().size() - 4, 'q') + ".mp4";
        EventRecorder recorder;
        ASSERT_TRUE(addTask(download,
                            enginetest::programParam(server.url(c.path), folder.path(), recorder)));
        ASSERT_TRUE(recorder.waitForEnd());
        ASSERT_TRUE(enginetest::waitUntilIdle(download));
        EXPECT_EQ(recorder.end()->arg4, complete) << recorder.logText();
        // The folder must hold exactly one file, with the name the engine chose.
        EXPECT_EQ(testsupport::listFolder(folder.path()), c.name);
        EXPECT_EQ(testsupport::fileDifference(folder.file(c.name), content), "");
    }
}

#ifndef _WIN32
// Opening a FIFO for reading waits for a writer; the check for the name must not.
TEST_F(EngineSameName, APipeOfTheSameNameExistsWithoutBlocking) {
    TempFolder folder;
    // A FIFO sits at the target name. The engine must see the name as taken without opening it for
    // reading, which would block while nobody writes.
    ASSERT_EQ(::mkfifo(folder.file("clip.mp4").c_str(), 0600), 0);
    EventRecorder recorder;
    recorder.answerFileExists([](const RecordedEvent&) { return 0; }); // rename
    ASSERT_TRUE(addTask(
        download, enginetest::programParam(server.url("/clip.mp4"), folder.path(), recorder)));
    // The wait is bounded at ten seconds, so a check that blocks fails the test instead of hanging
    // it.
    ASSERT_TRUE(recorder.waitForEnd(std::chrono::seconds(10))) << recorder.logText();
    // The engine asks once, and after answer 0 clip(1).mp4 receives the whole download.
    EXPECT_EQ(recorder.eventsOf(DownloadEvent::fileExists).size(), 1u);
    EXPECT_EQ(testsupport::fileDifference(folder.file("clip(1).mp4"), content), "");
}
#endif

// The question waits for the events before it; a stop that comes meanwhile means nobody is
// asked any more.
TEST_F(EngineSameName, AStoppedTaskIsNotAskedAboutTheName) {
    TempFolder folder;
    ASSERT_TRUE(testsupport::writeFile(folder.file("clip.mp4"), "old!"));
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    EventRecorder recorder;
    // Holds the task's event thread inside connectionStarted until release is set, or for at most
    // 1000 steps of 10 ms, so later events, including the question, queue behind it.
    recorder.onEvent([&](const RecordedEvent& event) {
        if (event.type != enginetest::number(DownloadEvent::connectionStarted))
            return;
        held = true;
        for (int i = 0; i < 1000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ASSERT_TRUE(addTask(
        download, enginetest::programParam(server.url("/clip.mp4"), folder.path(), recorder)));
    // The test thread polls the same way until the hold has begun.
    for (int i = 0; i < 1000 && !held; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(held);
    // let the connection reach the question and wait there for the held event
    ASSERT_TRUE(server.waitForRequests(1));
    // The fixed 100 ms gives the connection time to find clip.mp4 taken and queue its question
    // behind the held event.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The stop comes while the question is still queued. Releasing afterwards lets the event
    // thread go on, and it must drop the question rather than deliver it.
    destroyDownload(download);
    release = true;
    ASSERT_TRUE(recorder.waitForEnd());
    // No question was delivered, no new file appeared, and the old file is untouched.
    EXPECT_TRUE(recorder.eventsOf(DownloadEvent::fileExists).empty());
    EXPECT_EQ(testsupport::listFolder(folder.path()), "clip.mp4");
    EXPECT_EQ(testsupport::readFile(folder.file("clip.mp4")), "old!");
}

} // namespace
