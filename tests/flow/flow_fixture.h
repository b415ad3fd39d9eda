#pragma once
// The real program driven from outside as a user drives it, against a local HTTP server
// that serves the videos and the page the program probes for a connection.

#include "driver/app_process.h"
#include "flow/drive_c_folder.h"
#include "flow/message_boxes.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace flow {

using ui::driver::AppProcess;

// What the status bar and the progress bar show, and whether a download can be started.
struct ProgressView {
    std::string totalSize;  // part 1
    std::string downloaded; // part 3
    std::string speed;      // part 5
    std::string percent;    // part 7
    int bar = 0;
    bool startEnabled = false;
};

enum class Buttons { ok, yesNo };

class DownloadFlow : public ::testing::Test {
protected:
    void SetUp() override;

    // Starts the program with the environment as set so far.
    [[nodiscard]] bool startProgram();

    // A share link of the player form, and the address the program must fetch for it: the
    // link with ".mp4" for ".swf" and the byte after its last "/e/" turned into 6.
    std::string playerLink(std::string_view video) const;
    static std::string derivedTarget(std::string_view video);

    HWND control(std::string_view name) const { return app->control(name); }
    // Clicks into the box and types text (program code page) over what it held.
    [[nodiscard]] bool typeInto(std::string_view box, const std::string& text);
    // Clicks the button once it and the window take clicks; false when they do not.
    [[nodiscard]] bool click(std::string_view button);
    // Clicks 选择目录 and picks the test folder in the folder browser's tree.
    [[nodiscard]] bool chooseTestFolder();
    // The link of the video, the test folder and the file name, as a user enters them.
    [[nodiscard]] bool prepareDownload(std::string_view video, const std::string& name);

    // Waits for the box with this text and checks how it looks; null when it never shows.
    HWND expectMessage(const std::string& text, const std::string& caption, Buttons buttons,
                       BoxIcon icon);

    ProgressView progress() const;
    // Start button enabled, value parts of the status bar empty, bar at 0.
    void expectIdle() const;
    // Whether the window shows no message box now, nor within a short while.
    bool staysWithoutMessage(milliseconds time = milliseconds(500)) const;

    testsupport::ScriptedServer server;
    DriveCFolder folder;
    std::unique_ptr<AppProcess> app; // declared last: it ends before the folder goes
};

} // namespace flow
