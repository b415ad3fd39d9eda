#pragma once
// The window side of preparing a download: checking the share link and choosing the folder.

// Checks the text of 编辑框_分享链接 and sets linkValid; a rejected link gets its message box,
// then the focus goes back to the box.
void checkShareLink();

// Click handler of 按钮_选择目录: checks the link, then lets the user pick the save folder,
// which goes into 编辑框_保存路径 and, with a backslash, into saveTarget.
void chooseSaveFolder();
