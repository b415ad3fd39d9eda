#pragma once
// The main window as its design gives it, written out here once as literal values, so that
// a wrong value in the window's own layout table fails the tests that look at the window
// instead of passing with it.

#include <array>
#include <string_view>

namespace ui::design {

inline constexpr int outerWidth = 466;
inline constexpr int outerHeight = 209;

struct DesignedControl {
    std::string_view name;
    std::string_view className;   // the standard window class the control is made of
    int left, top, width, height; // pixels in the client area
    std::string_view text;        // text at start; the status bar's are its parts' below
    bool enabled;
    bool docked = false; // the status bar docks itself to the bottom instead
};

// The controls with a window, in creation order, which is also their stacking order, top
// first. The timer 时钟1 has no window.
inline constexpr std::array<DesignedControl, 13> controls{
    {
     {"编辑框_文件名", "Edit", 88, 89, 238, 23, "", true},
     {"标签4", "Static", 8, 130, 80, 14, "下载进度：", true},
     {"标签3", "Static", 8, 93, 80, 14, "文件名称：", true},
     {"标签2", "Static", 8, 55, 80, 14, "保存路径：", true},
     {"标签1", "Static", 8, 17, 80, 14, "swf分享链接：", true},
     {"编辑框_分享链接", "Edit", 88, 13, 371, 23, "", true},
     {"进度条1", "msctls_progress32", 88, 127, 372, 20, "", true},
     {"状态条1", "msctls_statusbar32", 0, 201, 479, 20, "", true, true},
     {"按钮_打开目录", "Button", 402, 88, 58, 25, "打开目录", true},
     {"按钮_开始下载", "Button", 335, 88, 59, 25, "开始下载", true},
     {"按钮_选择目录", "Button", 402, 50, 58, 25, "选择目录", true},
     {"编辑框_保存路径", "Edit", 88, 51, 304, 23, "请点右侧按钮选择您要保存的路径", false},
     {"编辑框_下载链接", "Edit", 240, 20, 86, 9, "", true},
     }
};

struct DesignedPart {
    int rightEdge;         // pixels from the bar's left end
    std::string_view text; // at start
};

inline constexpr std::array<DesignedPart, 8> statusParts{
    {
     {65, "文件总大小"},
     {140, ""},
     {184, "已下载"},
     {270, ""},
     {301, "速度"},
     {390, ""},
     {421, "进度"},
     {465, ""},
     }
};

} // namespace ui::design
