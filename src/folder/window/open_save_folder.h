#pragma once

// Click handler of 按钮_打开目录: shows the save folder named by 编辑框_保存路径 in the shell's
// file browser, or says that there is nothing to open.
void openSaveFolder();
