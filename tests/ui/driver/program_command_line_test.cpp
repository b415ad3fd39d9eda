// The first command-line argument reaches the hidden box 编辑框_下载链接 of the running
// program, whatever form the command line takes.

#include "driver/app_process.h"

#include <gtest/gtest.h>

#include <string>

namespace ui::driver {
namespace {

// One row of the table: a label for the trace, the text appended after "swfdl.exe", and what the
// hidden box must then hold.
struct CommandLineCase {
    const char* what;
    std::string commandLine; // after the program's own path
    std::string expected;
};

// Returns "<no window>" when the program did not show, so that case fails the comparison with a
// readable value; otherwise it reads the box and expects the program to close with exit code 0.
std::string argumentBoxAfterStart(const std::string& commandLine, const std::string& exePath) {
    std::unique_ptr<AppProcess> app = AppProcess::start(commandLine, exePath);
    if (!app)
        return "<no window>";
    std::string text = windowText(app->control("编辑框_下载链接"));
    EXPECT_EQ(app->close(), 0u) << "exit code";
    return text;
}

TEST(ProgramCommandLine, FirstArgumentArrivesInTheHiddenBox) {
    // Expected parsing: a missing closing quote runs to the end of the line, a quote glued to a
    // word leaves just the word, and empty quotes give an empty first argument.
    const CommandLineCase cases[] = {
        {"no argument",                  "",                       ""               },
        {"only blanks",                  "   ",                    ""               },
        {"two words",                    " first second",          "first"          },
        {"quoted argument with a blank", " \"my video.swf\" next", "my video.swf"   },
        {"empty quotes then a word",     " \"\" word",             ""               },
        {"quote glued to a word",        " word\"quoted part\"",   "word"           },
        {"tabs between arguments",       " \tfirst\tsecond",       "first"          },
        {"missing closing quote",        " \"open to the end",     "open to the end"},
        {"two-byte characters",          " 视频.swf 其他",     "视频.swf"     },
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The program's own path has no blank here, so it ends at the first blank.
        EXPECT_EQ(argumentBoxAfterStart("swfdl.exe" + c.commandLine, programPath()), c.expected);
    }
}

TEST(ProgramCommandLine, QuotedPathWithBlanksIsSkippedWhole) {
    // The blanks in the folder name force the program's own path to be quoted, so the whole quoted
    // path must be skipped before the first argument.
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "swfdl test folder";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string copy = folder + "\\swfdl.exe";
    // FALSE lets the copy overwrite one left behind by an earlier run.
    ASSERT_TRUE(CopyFileA(programPath().c_str(), copy.c_str(), FALSE));
    EXPECT_EQ(argumentBoxAfterStart("\"" + copy + "\" http://a.example/b.swf", copy),
              "http://a.example/b.swf");
    // A tab right after the closing quote also separates the path from the first argument.
    EXPECT_EQ(argumentBoxAfterStart("\"" + copy + "\"\tfirst second", copy), "first");
    // A quoted path alone gives an empty argument.
    EXPECT_EQ(argumentBoxAfterStart("\"" + copy + "\"", copy), "");
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
}

} // namespace
} // namespace ui::driver
