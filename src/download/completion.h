#pragma once
// What becomes of a task's file when the task has ended: moved to the final name the
// user gave, kept beside an existing file of that name, or, for a download that did not
// finish, left where the engine wrote it. The platform's file operations and the user's
// answers come in from outside, so the window and the command-line tool share this.

#include "download/download_events.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The final name: folder, separator, name, ".mp4".
struct FinalName {
    std::string folder;
    std::string name; // without extension
    char separator = '\\';
};

// folder + separator + name + ".mp4", joined as they are.
[[nodiscard]] std::string finalPath(const FinalName& finalName);

// The name a download gets when it is kept beside an existing file: name + "_" + n + ".mp4".
[[nodiscard]] std::string numberedFinalPath(const FinalName& finalName, int number);

// A number from 1 to 1000 for the numbered name.
[[nodiscard]] int drawNameNumber();

// Numbers from 1 to 1000 for the numbered name from the C library's generator, seeded with
// seed at the first draw only: reseeding at every redraw with a clock that has not moved
// would give the same number each time. For one completion.
[[nodiscard]] std::function<int()> seededNameDraw(unsigned seed);

// File operations on the platform's paths. None of them replaces an existing file.
class CompletionFiles {
public:
    virtual ~CompletionFiles() = default;
    virtual bool exists(const std::string& path) = 0;                      // a file or a folder
    virtual bool sameFile(const std::string& a, const std::string& b) = 0; // both exist and are one
    virtual bool removeFile(const std::string& path) = 0;
    virtual bool moveFile(const std::string& from,
                          const std::string& to) = 0; // fails when `to` exists
};

// The end of a task as the caller saw it.
struct FinishedTask {
    TaskOutcome outcome = TaskOutcome::incomplete;
    // The path the task itself reported with its size event; none when the task never got
    // that far (given up at the same-name question, failed before the size was known).
    std::optional<std::string> filePath;
};

enum class SameNameChoice {
    replace,  // the existing file goes, the download takes its name
    keepBoth, // the existing file stays, the download gets the numbered name
    leave,    // the user stopped instead of answering: both files stay as they are
};

enum class CompletionKind {
    atFinalPath,    // complete, at the final path (moved there, or written there already)
    atNumberedPath, // complete, beside an existing file under the numbered name
    notMoved,       // complete, but the move failed: still where the engine wrote it
    incomplete,     // not every byte arrived: the partial file stays where the engine wrote it
    noFile,         // the task wrote no file of its own; nothing was touched
};

struct CompletionResult {
    CompletionKind kind = CompletionKind::noFile;
    std::string filePath; // where the task's file is now; empty for noFile
};

struct CompletionChoices {
    std::function<SameNameChoice()> askSameName; // asked only when another file holds the name
    std::function<int()> drawNumber = drawNameNumber;
};

// Carries out the end of a task. Without a final name the file keeps the engine's name.
// Only a complete download is ever moved; only the user's replace answer deletes a file,
// and never the download itself.
[[nodiscard]] CompletionResult completeDownload(const FinishedTask& task,
                                                const std::optional<FinalName>& finalName,
                                                CompletionFiles& files,
                                                const CompletionChoices& choices);

// Texts of the questions asked during a download and at its end.
inline constexpr std::string_view fileExistsQuestion = "文件已存在,继续下载吗?";
inline constexpr std::string_view sameNameQuestion =
    "下载完成，是否替换同名文件（选是直接替换；选否重命名）？";
inline constexpr std::string_view questionCaption = "请选择";

// The closing message for a result.
struct CompletionMessage {
    std::string text;
    std::string caption;
    bool succeeded = false; // the complete file is at the name the user asked for
};
[[nodiscard]] CompletionMessage completionMessage(const CompletionResult& result);
// The same, and for a download that failed because its server was not trusted, the reason
// on a line of its own: a refusal the user can act on (install the company's root, check
// the clock or the address) rather than a bare failure.
[[nodiscard]] CompletionMessage completionMessage(const CompletionResult& result,
                                                  std::string_view finalReason);
