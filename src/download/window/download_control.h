#pragma once
// Starting a download from the main window.

// Click handler of 按钮_开始下载: checks the folder, the name and the connection, derives the
// video address and starts the task; the button stays disabled until the task has ended.
void startDownload();

// Sets videoAddress from the text of 编辑框_分享链接.
void resolveVideoAddress();

// Writes the per-download settings, starts the progress timer and hands the task to the
// engine. False when the engine refused the task.
[[nodiscard]] bool beginTask();
