/*
 * Tests completeDownload, which moves a finished download from the file the engine wrote to the
 * user's final name, along with the naming and message helpers around it. FakeFiles stands in for
 * the disk as maps of paths, with refused names and alias spellings. CompletionTest wires a
 * question counter and a scripted number source into CompletionChoices. Each test seeds files,
 * runs one completion and compares the resulting kind, path and whole file map, so any stray move,
 * copy or deletion shows up.
 */
#include "download/completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// An in-memory folder: files with contents, folders, names the "file system" refuses, and
// spellings that name the same file (as case does on Windows).
class FakeFiles : public CompletionFiles {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::set<std::string> refusedNames;
    std::map<std::string, std::string> aliases; // other spelling -> the path it names

    // Files are found through an alias, but folders only under the exact spelling given.
    bool exists(const std::string& path) override {
        return files.count(resolve(path)) || folders.count(path);
    }
    bool sameFile(const std::string& a, const std::string& b) override {
        // Two spellings name the same file only when the first resolves to an existing file and
        // both resolve to the same key; CLIP.MP4 aliased to clip.mp4 therefore matches clip.mp4.
        return files.count(resolve(a)) && resolve(a) == resolve(b);
    }
    bool removeFile(const std::string& path) override { return files.erase(resolve(path)) == 1; }
    bool moveFile(const std::string& from, const std::string& to) override {
        // The move fails when the source is missing, the target exists as a file or folder, or the
        // target is a refused name, which lets a test fail a move with nothing in the way.
        if (!files.count(resolve(from)) || exists(to) || refusedNames.count(to))
            return false;
        // The target is stored under the spelling given, not a resolved one.
        files[to] = files[resolve(from)];
        files.erase(resolve(from));
        return true;
    }

private:
    std::string resolve(const std::string& path) const {
        const auto alias = aliases.find(path);
        return alias == aliases.end() ? path : alias->second;
    }
};

// The separator is passed separately, so Windows paths are tested on any host; finalPath joins
// folder, separator, name and ".mp4".
const FinalName clipName{"D:\\videos", "clip", '\\'};
const std::string finalClip = "D:\\videos\\clip.mp4";
const std::string engineFile = "D:\\videos\\v123.mp4";

struct CompletionTest : testing::Test {
    FakeFiles files;
    int questions = 0;
    // The answer every same-name question gets; tests switch it to keepBoth.
    SameNameChoice answer = SameNameChoice::replace;
    // Numbers handed out in order, the last repeating: {7, 7, 8} gives 7, 7, 8, 8 and so on.
    std::vector<int> numbers{7};
    std::size_t draws = 0;

    CompletionChoices choices() {
        // Each ask of the same-name question is counted, so tests can check it came zero times or
        // once.
        return {[this] {
            ++questions;
            return answer;
                },
                [this] { return numbers[std::min(draws++, numbers.size() - 1)]; }};
    }
    CompletionResult complete(TaskOutcome outcome, std::optional<std::string> file,
                              const std::optional<FinalName>& name = clipName) {
        return completeDownload({outcome, std::move(file)}, name, files, choices());
    }
};

TEST(FinalNames, JoinFolderSeparatorNameAndExtension) {
    EXPECT_EQ(finalPath(clipName), finalClip);
    EXPECT_EQ(finalPath({"D:\\", "a b", '\\'}), "D:\\\\a b.mp4"); // a drive root keeps both
    EXPECT_EQ(finalPath({"/tmp/x", "clip", '/'}), "/tmp/x/clip.mp4");
    EXPECT_EQ(numberedFinalPath(clipName, 12), "D:\\videos\\clip_12.mp4");
    // Two thousand draws check the random number always stays from 1 to 1000.
    for (int i = 0; i < 2000; ++i) {
        const int n = drawNameNumber();
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 1000);
    }
}

TEST_F(CompletionTest, CompleteDownloadMovesToAFreeFinalName) {
    files.files[engineFile] = "new";
    const CompletionResult result = complete(TaskOutcome::complete, engineFile);
    EXPECT_EQ(result.kind, CompletionKind::atFinalPath);
    EXPECT_EQ(result.filePath, finalClip);
    // The whole map is compared, so the engine file must be gone after the move rather than
    // copied.
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{
                               {finalClip, "new"}
    }));
    EXPECT_EQ(questions, 0);
}

TEST_F(CompletionTest, ReplaceDeletesTheOldFileAndTakesItsName) {
    files.files = {
        {engineFile, "new"},
        {finalClip,  "old"}
    };
    const CompletionResult result = complete(TaskOutcome::complete, engineFile);
    EXPECT_EQ(result.kind, CompletionKind::atFinalPath);
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{
                               {finalClip, "new"}
    }));
    // One question, because an old file held the final name.
    EXPECT_EQ(questions, 1);
}

TEST_F(CompletionTest, KeepBothLeavesTheOldFileAndDrawsAgainWhileTheNumberIsTaken) {
    answer = SameNameChoice::keepBoth;
    // The first 7 hits the existing clip_7.mp4, the second 7 hits it again, and 8 is free, so the
    // new file lands at clip_8.mp4 and the old ones stay.
    numbers = {7, 7, 8};
    const std::string taken = "D:\\videos\\clip_7.mp4";
    const std::string numbered = "D:\\videos\\clip_8.mp4";
    files.files = {
        {engineFile, "new"  },
        {finalClip,  "old"  },
        {taken,      "older"}
    };
    const CompletionResult result = complete(TaskOutcome::complete, engineFile);
    EXPECT_EQ(result.kind, CompletionKind::atNumberedPath);
    EXPECT_EQ(result.filePath, numbered);
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{
                               {finalClip, "old"  },
                               {taken,     "older"},
                               {numbered,  "new"  }
    }));
}

TEST(SeededNameDraw, RedrawsDifferAndTheFirstComesFromTheSeed) {
    for (unsigned seed : {0u, 1u, 123456u, 4294967295u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        // Works out the first value seededNameDraw should give: srand with the seed, then rand() %
        // 1000 + 1.
        const int firstFromSeed = std::rand() % 1000 + 1;
        std::function<int()> draw = seededNameDraw(seed);
        std::set<int> drawn;
        for (int i = 0; i < 20; ++i) {
            const int number = draw();
            if (i == 0) {
                EXPECT_EQ(number, firstFromSeed);
            }
            EXPECT_GE(number, 1);
            EXPECT_LE(number, 1000);
            drawn.insert(number);
        }
        // More than 10 distinct numbers in 20 draws show redraws do not stick to one value.
        EXPECT_GT(drawn.size(), 10u);
    }
}

TEST_F(CompletionTest, KeepBothFindsAFreeNumberWhenTheFirstDrawIsTaken) {
    answer = SameNameChoice::keepBoth;
    std::function<int()> draw = seededNameDraw(42);
    std::srand(42);
    // srand(42) and one rand() give the number the seeded draw yields first, so that name is taken
    // and completeDownload has to draw again.
    const std::string taken = "D:\\videos\\clip_" + std::to_string(std::rand() % 1000 + 1) + ".mp4";
    files.files = {
        {engineFile, "new"  },
        {finalClip,  "old"  },
        {taken,      "older"}
    };
    // Built directly instead of through choices(), so the seeded draw replaces the scripted
    // numbers.
    const CompletionChoices seeded{[this] { return answer; }, draw};
    const CompletionResult result =
        completeDownload({TaskOutcome::complete, engineFile}, clipName, files, seeded);
    EXPECT_EQ(result.kind, CompletionKind::atNumberedPath);
    EXPECT_NE(result.filePath, taken);
    EXPECT_EQ(files.files.at(taken), "older");
}

TEST_F(CompletionTest, FailedMovesLeaveTheDownloadWhereTheEngineWroteIt) {
    struct Case {
        const char* name;
        SameNameChoice answer;
        bool finalIsFolder;
        bool refuseFinal;
        bool numberAlwaysTaken;
    };
    // Three ways the move fails: the final name is refused, a folder holds it, or every draw is
    // taken because numbers is always 5 and clip_5.mp4 exists.
    const Case cases[] = {
        {"name refused",         SameNameChoice::replace,  false, true,  false},
        {"old name is a folder", SameNameChoice::replace,  true,  false, false},
        {"every number taken",   SameNameChoice::keepBoth, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives across the loop, so the fake disk and draw counter are reset for each
        // case.
        files = {};
        draws = 0;
        answer = c.answer;
        numbers = {5};
        files.files[engineFile] = "new";
        // With refuseFinal no old file is placed, so the refused move itself is what fails rather
        // than a name clash.
        if (c.finalIsFolder)
            files.folders.insert(finalClip);
        else if (!c.refuseFinal)
            files.files[finalClip] = "old";
        if (c.refuseFinal)
            files.refusedNames.insert(finalClip);
        if (c.numberAlwaysTaken)
            files.files["D:\\videos\\clip_5.mp4"] = "older";
        const auto before = files.files;

        const CompletionResult result = complete(TaskOutcome::complete, engineFile);
        EXPECT_EQ(result.kind, CompletionKind::notMoved);
        EXPECT_EQ(result.filePath, engineFile);
        EXPECT_EQ(files.files.at(engineFile), "new");
        if (c.numberAlwaysTaken) {
            EXPECT_EQ(files.files, before);
            // More than one draw shows the taken number was retried; at most 20 shows the retries
            // stop.
            EXPECT_GT(draws, 1u);
            EXPECT_LE(draws, 20u);
        }
        // The folder must still be there, and no folder may appear in the other cases.
        EXPECT_EQ(files.folders.count(finalClip), c.finalIsFolder ? 1u : 0u);
    }
}

TEST_F(CompletionTest, IncompleteDownloadIsNeverMovedAndAsksNothing) {
    files.files = {
        {engineFile, "part"},
        {finalClip,  "old" }
    };
    const auto before = files.files;
    // With and without a final name, an incomplete download stays where the engine wrote it.
    for (const auto& name : {std::optional<FinalName>(clipName), std::optional<FinalName>()}) {
        const CompletionResult result = complete(TaskOutcome::incomplete, engineFile, name);
        EXPECT_EQ(result.kind, CompletionKind::incomplete);
        EXPECT_EQ(result.filePath, engineFile);
    }
    EXPECT_EQ(files.files, before);
    EXPECT_EQ(questions, 0);
}

TEST_F(CompletionTest, TaskWithoutAFileOfItsOwnTouchesNoOlderFile) {
    files.files = {
        {engineFile, "file of an earlier task"},
        {finalClip,  "old"                    }
    };
    const auto before = files.files;
    for (TaskOutcome outcome : {TaskOutcome::complete, TaskOutcome::incomplete}) {
        // Without a file of its own the result is noFile for either outcome, even though a file
        // sits at the engine's path.
        const CompletionResult result = complete(outcome, std::nullopt);
        EXPECT_EQ(result.kind, CompletionKind::noFile);
        EXPECT_TRUE(result.filePath.empty());
    }
    EXPECT_EQ(files.files, before);
    EXPECT_EQ(questions, 0);
}

TEST_F(CompletionTest, DownloadThatAlreadyIsTheFinalFileStaysWhole) {
    // The same path, and another spelling of it (a case difference on Windows).
    for (const std::string& enginePath : {finalClip, std::string("D:\\videos\\CLIP.MP4")}) {
        SCOPED_TRACE(enginePath);
        files = {};
        files.files[finalClip] = "new";
        // The uppercase spelling resolves to finalClip, so sameFile sees the download already is
        // the final file, and neither answer may delete or rename it.
        files.aliases["D:\\videos\\CLIP.MP4"] = finalClip;
        for (SameNameChoice choice : {SameNameChoice::replace, SameNameChoice::keepBoth}) {
            answer = choice;
            const CompletionResult result = complete(TaskOutcome::complete, enginePath);
            EXPECT_EQ(result.kind, CompletionKind::atFinalPath);
            EXPECT_EQ(result.filePath, finalClip);
            EXPECT_EQ(files.files, (std::map<std::string, std::string>{
                                       {finalClip, "new"}
            }));
        }
    }
    // No question comes, because no other file holds the name.
    EXPECT_EQ(questions, 0);
}

TEST_F(CompletionTest, WithoutAFinalNameTheFileKeepsTheEngineName) {
    files.files = {
        {engineFile, "new"}
    };
    // Without a final name the kind is still atFinalPath, but the path is the engine's own.
    const CompletionResult result = complete(TaskOutcome::complete, engineFile, std::nullopt);
    EXPECT_EQ(result.kind, CompletionKind::atFinalPath);
    EXPECT_EQ(result.filePath, engineFile);
    EXPECT_EQ(files.files.count(engineFile), 1u);
}

TEST(CompletionMessages, SayWhereTheFileIsUnlessItIsWhereTheUserAsked) {
    struct Case {
        CompletionResult result;
        std::string text;
        std::string caption;
        bool succeeded;
    };
    // Only notMoved, incomplete and noFile name a location or say nothing was written; both
    // successful placements give just the completion text.
    const Case cases[] = {
        {{CompletionKind::atFinalPath, "/d/a.mp4"},      "下载完成",                            "下载完成", true },
        {{CompletionKind::atNumberedPath, "/d/a_3.mp4"}, "下载完成",                            "下载完成", true },
        {{CompletionKind::notMoved, "/d/v.mp4"},
         "下载完成，但无法保存为指定的文件名，文件保存在：/d/v.mp4",        "下载完成",
         false                                                                                                           },
        {{CompletionKind::incomplete, "/d/v.mp4"},
         "下载未完成，已下载的部分保存在：/d/v.mp4",                                "下载失败",
         false                                                                                                           },
        {{CompletionKind::noFile, ""},                   "下载失败，没有写入任何文件", "下载失败", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CompletionMessage message = completionMessage(c.result);
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.caption, c.caption);
        EXPECT_EQ(message.succeeded, c.succeeded);
        // An empty reason must leave each text unchanged.
        EXPECT_EQ(completionMessage(c.result, "").text, c.text) << "no reason, no change";
    }
}

TEST(CompletionMessages, AFailureForAnUntrustedServerNamesWhy) {
    const std::string reason = "服务器证书验证失败：证书已过期 (CERT_E_EXPIRED 0x800B0101)";
    struct Case {
        CompletionResult result;
        std::string text;
    };
    // The reason goes on a new line only after noFile and incomplete; a file that arrived whole,
    // even one not moved, keeps its text.
    const Case cases[] = {
        {{CompletionKind::noFile, ""},              "下载失败，没有写入任何文件\n" + reason},
        {{CompletionKind::incomplete, "/d/v.mp4"},
         "下载未完成，已下载的部分保存在：/d/v.mp4\n" + reason                          },
 // a file that did arrive whole says nothing of an earlier refusal
        {{CompletionKind::atFinalPath, "/d/a.mp4"}, "下载完成"                                      },
        {{CompletionKind::notMoved, "/d/v.mp4"},
         "下载完成，但无法保存为指定的文件名，文件保存在：/d/v.mp4"             },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(completionMessage(c.result, reason).text, c.text);
    }
}

} // namespace
