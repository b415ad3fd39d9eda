/*
 * Builds the settings record at start-up, overwrites its per-download values before each task, and
 * makes the engine's copy with line breaks taken out of every text member.
 */
#include "download/task_param.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::string_view startupImageExtensions = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";

// Line breaks inside a text member would split the request the engine sends.
OptionalText withoutLineBreaks(const OptionalText& text) {
    // An unset member stays unset, which keeps the difference the engine draws for referer.
    if (!text)
        return std::nullopt;
    std::string copy = *text;
    // "a\r\nb" becomes "ab", and an empty text stays empty rather than becoming unset.
    std::erase_if(copy, [](char c) { return c == '\r' || c == '\n'; });
    return copy;
}

} // namespace

TaskParam makeStartupTaskParam() {
    TaskParam param;
    param.flags = 1;
    param.address = "";
    param.localTarget = "";
    param.userName = std::string(defaultFtpUser);
    param.password = std::string(defaultFtpPassword);
    param.connectionCount = 1;
    param.speedLimit = 0;
    param.connectTimeout = 20000;
    param.sendTimeout = 20000;
    param.receiveTimeout = 20000;
    param.stopWait = 1000;
    param.receiveBlockSize = 20480;
    param.sendBlockSize = 1024;
    param.uploadName = "";
    param.transferType = 1;
    param.imageExtensions = std::string(startupImageExtensions);
    return param;
}

void setPerDownloadValues(TaskParam& param, EventCallback eventCallback) {
    // Only these eight members change; every other member keeps what it held.
    param.flags = 4096;
    param.connectionCount = 5;
    param.stopWait = 1000;
    param.connectTimeout = 20000;
    param.sendTimeout = 5001;
    param.receiveTimeout = 10000;
    param.receiveBlockSize = 10240;
    param.eventCallback = std::move(eventCallback);
}

TaskParam copyForEngine(const TaskParam& param) {
    TaskParam copy = param;
    // The list names all eight OptionalText members of TaskParam.
    for (OptionalText TaskParam::*member :
         {&TaskParam::address, &TaskParam::localTarget, &TaskParam::userName, &TaskParam::password,
          &TaskParam::uploadName, &TaskParam::imageExtensions, &TaskParam::proxy,
          &TaskParam::referer})
        copy.*member = withoutLineBreaks(param.*member);
    return copy;
}
