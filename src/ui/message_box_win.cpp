/*
 * Shows a task-modal message box with no owner, translating the button set and icon to MessageBoxA
 * flags and the pressed button back to MessageResult.
 */
#include "ui/main_window.h"

#include <windows.h>

#include <string>

namespace ui {
namespace {

UINT buttonFlags(MessageButtons buttons) {
    return buttons == MessageButtons::yesNo ? MB_YESNO : MB_OK;
}

UINT iconFlags(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::question:
        return MB_ICONQUESTION;
    case MessageIcon::information:
        return MB_ICONINFORMATION;
    case MessageIcon::none:
        break;
    }
    return 0;
}

} // namespace

MessageResult showMessageBox(std::string_view text, std::string_view caption,
                             MessageButtons buttons, MessageIcon icon) {
    // Copied because MessageBoxA needs null-terminated strings.
    std::string boxText(text);
    std::string boxCaption(caption);
    int pressed = MessageBoxA(nullptr, boxText.c_str(), boxCaption.c_str(),
                              MB_TASKMODAL | buttonFlags(buttons) | iconFlags(icon));
    // MessageBoxA returns 0 when no box can be shown, which lands in the default branch.
    switch (pressed) {
    case IDYES:
        return MessageResult::yes;
    case IDNO:
        return MessageResult::no;
    case IDOK:
        return MessageResult::ok;
    default:
        // No box could be shown: the cautious answer, so that nothing gets replaced.
        return buttons == MessageButtons::yesNo ? MessageResult::no : MessageResult::ok;
    }
}

} // namespace ui
