// The open-folder button: a message while no folder is chosen, otherwise the folder in the
// shell's file browser, and nothing else started.

#include "flow/flow_fixture.h"
#include "flow/shell_window.h"

#include <tlhelp32.h>

namespace flow {
namespace {

using namespace std::chrono_literals;

// The processes whose program file name ends in ending.
std::vector<DWORD> processesNamed(std::string_view ending) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (std::string_view(entry.szExeFile).ends_with(ending))
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

void endProcess(DWORD id) {
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

using OpenFolder = DownloadFlow;

TEST_F(OpenFolder, WithoutAChosenFolderSaysItCannotOpenAnEmptyPath) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(click("按钮_打开目录"));
    HWND box = expectMessage("不能打开空路径", "不能打开空路径", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    ASSERT_TRUE(answer(box, IDOK));
    EXPECT_FALSE(ui::driver::waitUntil(anyShellFolderWindow, 1500ms)) << "nothing opened";
}

TEST_F(OpenFolder, ChosenFolderOpensInTheShellAndNothingElseStarts) {
    // A program that stands where a finished download would: the button must not run it.
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\notepad.exe").c_str(),
                          folder.file("片名.mp4").c_str(), FALSE));
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_打开目录"));
    HWND shell = waitForShellFolderWindow(folder.name(), 20000ms);
    EXPECT_TRUE(shell) << "the folder opens in the shell's file browser";
    EXPECT_TRUE(staysWithoutMessage());
    std::vector<DWORD> started = processesNamed(".mp4");
    EXPECT_TRUE(started.empty()) << "the file at the download's name was run";
    for (DWORD id : started)
        endProcess(id);
    if (shell) {
        EXPECT_TRUE(closeShellWindow(shell));
    }
}

} // namespace
} // namespace flow
