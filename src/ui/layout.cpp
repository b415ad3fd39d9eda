/*
 * Holds the main window's design as constant tables: fourteen control rows in creation order,
 * eight status-bar parts and a six-entry tab order, handed out as spans. controlRow and
 * findControl search the rows linearly, by id and by design name. windowClassOf maps each kind to
 * its system window class, with none for the timer. editBoxMinimumHeight gives the height floor
 * that the control builder applies to edit boxes.
 */
#include "ui/layout.h"

#include <algorithm>
#include <array>

namespace ui {
namespace {

using enum ControlKind;

// clang-format off
constexpr std::array<ControlRow, 14> rows{{
    {ControlId::editFileName, "编辑框_文件名", editBox, {88, 89, 238, 23}, "", true},
    {ControlId::label4, "标签4", label, {8, 130, 80, 14}, "下载进度：", true},
    {ControlId::label3, "标签3", label, {8, 93, 80, 14}, "文件名称：", true},
    {ControlId::label2, "标签2", label, {8, 55, 80, 14}, "保存路径：", true},
    {ControlId::label1, "标签1", label, {8, 17, 80, 14}, "swf分享链接：", true},
    {ControlId::editShareLink, "编辑框_分享链接", editBox, {88, 13, 371, 23}, "", true},
    {ControlId::progressBar1, "进度条1", processBar, {88, 127, 372, 20}, "", true},
    {ControlId::statusBar1, "状态条1", statusBar, {0, 201, 479, 20}, "", true},
    {ControlId::buttonOpenFolder, "按钮_打开目录", button, {402, 88, 58, 25}, "打开目录", true},
    {ControlId::buttonStartDownload, "按钮_开始下载", button, {335, 88, 59, 25}, "开始下载", true},
    {ControlId::buttonChooseFolder, "按钮_选择目录", button, {402, 50, 58, 25}, "选择目录", true},
    {ControlId::editSavePath, "编辑框_保存路径", editBox, {88, 51, 304, 23}, "请点右侧按钮选择您要保存的路径", false},
    {ControlId::editDownloadLink, "编辑框_下载链接", editBox, {240, 20, 86, 9}, "", true},
    {ControlId::timer1, "时钟1", timer, {0, 0, 0, 0}, "", true},
}};
// clang-format on

constexpr std::array<StatusPart, statusPartCount> parts{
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

// Labels, the bars, the timer and 编辑框_下载链接 are absent, so they get no WS_TABSTOP; 编辑框_保存路径 is
// listed but its row starts disabled.
constexpr std::array<ControlId, 6> tabs{
    ControlId::editShareLink, ControlId::editSavePath,        ControlId::buttonChooseFolder,
    ControlId::editFileName,  ControlId::buttonStartDownload, ControlId::buttonOpenFolder,
};

} // namespace

std::span<const ControlRow> controlLayout() {
    return rows;
}

const ControlRow& controlRow(ControlId id) {
    // Linear scan of the fourteen rows, comparing ids.
    auto row = std::ranges::find(rows, id, &ControlRow::id);
    return *row; // every ControlId has its row
}

const ControlRow* findControl(std::string_view name) {
    // Exact match on the design name; a miss yields the end iterator, which is returned as null.
    auto row = std::ranges::find(rows, name, &ControlRow::name);
    return row == rows.end() ? nullptr : &*row;
}

std::span<const StatusPart> statusParts() {
    return parts;
}

std::span<const ControlId> tabOrder() {
    return tabs;
}

std::string_view windowClassOf(ControlKind kind) {
    switch (kind) {
    case editBox:
        return "Edit";
    case label:
        return "Static";
    case processBar:
        return "msctls_progress32";
    case statusBar:
        return "msctls_statusbar32";
    case button:
        return "Button";
    case timer:
        break;
    }
    // Reached for the timer; createControls skips timer rows before any class is looked up.
    return "";
}

int editBoxMinimumHeight(int fontHeight) {
    // Two pixels over the font height: 13 gives 15.
    return fontHeight + 2;
}

} // namespace ui
