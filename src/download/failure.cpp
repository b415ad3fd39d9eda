/*
 * Turns a Failure into the line the download window logs, and into the reason a person is given
 * when a download ends. failureText switches on the kind. A kind gives an empty text, a fixed
 * text, a template from the HTTP or engine tables filled with the failure's detail or code, or,
 * for socket errors, a description chosen by the error number. failureReason uses that wording for
 * every kind except a refusing status, whose reason also carries the status and its phrase.
 */
#include "download/failure.h"

#include "download/engine/engine_texts.h"
#include "download/http/http_texts.h"
#include "platform/socket_error.h"

#include <string_view>

namespace {

using http::fillText;

// The system's words for a socket error number, as the window has always shown them.
std::string_view socketErrorText(int code) {
    namespace error = platform::socket_error;
    // Chosen by the number the failure carries. A number with no case of its own gets the default
    // text, never an empty one, so a socket error always has something to log.
    switch (code) {
    case error::interrupted:
        return "一个封锁操作被对 WSACancelBlockingCall 的调用中断。";
    case error::badAddress:
        return "系统检测到在一个调用中尝试使用指针参数时的无效指针地址。";
    case error::invalidArgument:
        return "过程调用无效。";
    case error::wouldBlock:
        return "无法立即完成一个非阻挡性套接字操作。";
    case error::inProgress:
        return "目前正在执行一个阻挡性操作。";
    case error::notSocket:
        return "在一个非套接字上尝试了一个操作。";
    case error::messageTooLong:
        return "用户用于接收数据报的缓冲器比数据报小。";
    case error::notSupported:
        return "参考的对象类型不支持尝试的操作。";
    case error::networkDown:
        return "套接字操作遇到了一个已死的网络。";
    case error::networkReset:
        return "当该操作在进行中，由于保持活动的操作检测到一个故障，该连接中断。";
    case error::connectionAborted:
        return "您的主机中的软件放弃了一个已建立的连接。";
    case error::connectionReset:
        return "远程主机强迫关闭了一个现有的连接。";
    case error::notConnected:
        return "由于套接字没有连接并且(当使用一个 sendto 调用发送数据报套接字时)没有提供地址，"
               "发送或接收数据的请求没有被接受";
    case error::shutDown:
        return "由于以前的关闭调用，套接字在那个方向已经关闭，发送或接收数据的请求没有被接受。";
    case error::timedOut:
        return "由于连接方在一段时间后没有正确答复或连接的主机没有反应，连接尝试失败。";
    case error::notInitialised:
        return "应用程序没有调用 WSAStartup，或者 WSAStartup 失败。";
    default:
        return "未知错误";
    }
}

// std::string's constructor from a string_view is explicit, so this turns table entries and socket
// texts into the owned string that failureText returns.
std::string fixed(std::string_view text) {
    return std::string(text);
}

} // namespace

std::string failureText(const Failure& failure) {
    namespace text = http::text;
    namespace own = engine::text;
    // Made once before the switch, and unused by kinds that need no code. For example, a connect
    // time-out to port 443 fills its template with the address and "443".
    const std::string code = std::to_string(failure.code);
    switch (failure.kind) {
    // These kinds give an empty text, matching the header's rule that none, stopped and unlogged
    // failures produce no line.
    case FailureKind::none:
    case FailureKind::stopped:
    case FailureKind::writeFailed:
    case FailureKind::userGaveUp:
        return {};
    case FailureKind::hostLookupFailed:
        return fillText(text::hostLookupFailed, {failure.detail});
    case FailureKind::proxyLookupFailed:
        return fillText(text::proxyLookupFailed, {failure.detail});
    case FailureKind::connectTimedOut:
        return fillText(text::connectTimedOut, {failure.detail, code});
    case FailureKind::connectFailed:
        return fillText(text::connectFailed, {failure.detail, code});
    case FailureKind::sendFailed:
        return fixed(text::sendFailed);
    case FailureKind::sendTimedOut:
        return "等待接收或发送数据超时";
    case FailureKind::serverClosed:
        return "有错误发生";
    case FailureKind::receiveTimedOut:
        return "接收数据超时";
    case FailureKind::waitFailed:
        return "等待接收或发送数据错误";
    case FailureKind::socketError:
        return fixed(socketErrorText(failure.code));
    case FailureKind::socketNotReady:
        return "FD_ISSET 找不到需要的SOCK";
    case FailureKind::receiveFailed:
        return "接收数据错误";
    case FailureKind::sendDataFailed:
        return "发送数据错误";
    case FailureKind::noBuffer:
        return "空指针错误";
    case FailureKind::socketState:
        return "设置或获得SOCK状态出错";
    case FailureKind::badPosition:
        return "位置错误";
    // These messages were composed where the failure arose, so the detail is returned unchanged as
    // the whole text.
    case FailureKind::tlsSetupFailed:
    case FailureKind::tlsHandshake:
    case FailureKind::tlsRefused:
    case FailureKind::certificateRejected:
    case FailureKind::proxyUnusable:
    case FailureKind::proxyRefused:
        return failure.detail;
    case FailureKind::proxyNeedsLogin:
        return fixed(text::proxyNeedsLogin);
    case FailureKind::tunnelRefused:
        return fillText(text::tunnelRefused, {code});
    case FailureKind::tunnelSentData:
        return fixed(text::tunnelSentData);
    case FailureKind::headerTooLong:
        return fixed(text::headerTooLong);
    // A refusing status and a range reply starting in the wrong place log the same status text.
    // failureReason gives the refusing status a fuller reason.
    case FailureKind::refusedStatus:
    case FailureKind::rangeNotKept:
        return fixed(text::errorStatus);
    case FailureKind::unsupportedStatus:
        return fillText(text::unsupportedStatus, {code});
    case FailureKind::unsupportedCoding:
        return fillText(text::unsupportedTransferCoding, {failure.detail});
    case FailureKind::redirectWithoutLocation:
        return fixed(text::redirectWithoutLocation);
    case FailureKind::tooManyRedirects:
        return fillText(text::tooManyRedirects, {code});
    case FailureKind::redirectUnusable:
        return fixed(text::redirectUnusable);
    case FailureKind::serverFileChanged:
        return fixed(text::serverFileChanged);
    case FailureKind::protocolNotSupported:
        return fixed(own::protocolNotSupported);
    case FailureKind::sizeUnknown:
        return fixed(own::sizeUnknown);
    case FailureKind::sizeTooLarge:
        return fixed(own::sizeTooLarge);
    case FailureKind::partialFileUnusable:
        return fillText(own::partialFileUnusable, {failure.detail});
    case FailureKind::fileNotCreated:
        return fixed(own::fileNotCreated);
    case FailureKind::renameLimitReached:
        return fixed(own::renameLimitReached);
    }
    // Reached only for a value outside the listed enumerators, which an enum class can still hold
    // through a cast.
    return {};
}

// Example: refusedStatus with code 404 and detail "Not Found" fills the reason template with "404
// Not Found". With an empty detail it gets just "404".
std::string failureReason(const Failure& failure) {
    if (failure.kind != FailureKind::refusedStatus)
        return failureText(failure);
    std::string status = std::to_string(failure.code);
    if (!failure.detail.empty())
        status += " " + failure.detail;
    return fillText(http::text::refusedStatusReason, {status});
}
