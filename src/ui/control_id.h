#pragma once
// The names of the main window's controls, apart from the window so that its design table
// can use them without knowing the window.

namespace ui {

// The controls in creation (= stacking) order; the values are the Windows control ids.
enum class ControlId : int {
    editFileName = 1001, // 编辑框_文件名
    label4,              // 标签4
    label3,              // 标签3
    label2,              // 标签2
    label1,              // 标签1
    editShareLink,       // 编辑框_分享链接
    progressBar1,        // 进度条1
    statusBar1,          // 状态条1
    buttonOpenFolder,    // 按钮_打开目录
    buttonStartDownload, // 按钮_开始下载
    buttonChooseFolder,  // 按钮_选择目录
    editSavePath,        // 编辑框_保存路径
    editDownloadLink,    // 编辑框_下载链接
    timer1,              // 时钟1
};

} // namespace ui
