#include "download/http/http_texts.h"
#include "download/failure.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(FillText, ReplacesMarkersInOrder) {
    EXPECT_EQ(http::fillText(http::text::connecting, {"1.2.3.4", "80"}), "正在连接 [1.2.3.4:80]");
    EXPECT_EQ(http::fillText(http::text::rangeConnected, {"1.2.3.4", "81"}),
              "连接[1.2.3.4:81]成功");
    EXPECT_EQ(http::fillText(http::text::unsupportedStatus, {"500"}),
              "暂时不支持的返回, 返回号[500]");
    EXPECT_EQ(http::fillText("%s and %s", {"a"}), "a and %s");
    EXPECT_EQ(http::fillText("100%", {}), "100%");
}

TEST(FailureText, EveryCodeHasItsText) {
    struct Case {
        Failure failure;
        const char* text;
    } cases[] = {
        {{FailureKind::serverClosed},       "有错误发生"                                                                   },
        {{FailureKind::receiveTimedOut},    "接收数据超时"                                                                },
        {{FailureKind::socketNotReady},     "FD_ISSET 找不到需要的SOCK"                                                   },
        {{FailureKind::receiveFailed},      "接收数据错误"                                                                },
        {{FailureKind::sendDataFailed},     "发送数据错误"                                                                },
        {{FailureKind::sendTimedOut},       "等待接收或发送数据超时"                                                 },
        {{FailureKind::waitFailed},         "等待接收或发送数据错误"                                                 },
        {{FailureKind::noBuffer},           "空指针错误"                                                                   },
        {{FailureKind::socketState},        "设置或获得SOCK状态出错"                                                   },
        {{FailureKind::badPosition},        "位置错误"                                                                      },
        {{FailureKind::socketError, 10004}, "一个封锁操作被对 WSACancelBlockingCall 的调用中断。"                 },
        {{FailureKind::socketError, 10014},
         "系统检测到在一个调用中尝试使用指针参数时的无效指针地址。"                                 },
        {{FailureKind::socketError, 10022}, "过程调用无效。"                                                             },
        {{FailureKind::socketError, 10035}, "无法立即完成一个非阻挡性套接字操作。"                            },
        {{FailureKind::socketError, 10036}, "目前正在执行一个阻挡性操作。"                                        },
        {{FailureKind::socketError, 10038}, "在一个非套接字上尝试了一个操作。"                                  },
        {{FailureKind::socketError, 10040}, "用户用于接收数据报的缓冲器比数据报小。"                         },
        {{FailureKind::socketError, 10045}, "参考的对象类型不支持尝试的操作。"                                  },
        {{FailureKind::socketError, 10050}, "套接字操作遇到了一个已死的网络。"                                  },
        {{FailureKind::socketError, 10052},
         "当该操作在进行中，由于保持活动的操作检测到一个故障，该连接中断。"                     },
        {{FailureKind::socketError, 10053}, "您的主机中的软件放弃了一个已建立的连接。"                      },
        {{FailureKind::socketError, 10054}, "远程主机强迫关闭了一个现有的连接。"                               },
        {{FailureKind::socketError, 10057},
         "由于套接字没有连接并且(当使用一个 sendto "
         "调用发送数据报套接字时)没有提供地址，发送或接收数据的请求没有被接受"                 },
        {{FailureKind::socketError, 10058},
         "由于以前的关闭调用，套接字在那个方向已经关闭，发送或接收数据的请求没有被接受。"},
        {{FailureKind::socketError, 10060},
         "由于连接方在一段时间后没有正确答复或连接的主机没有反应，连接尝试失败。"            },
        {{FailureKind::socketError, 10093}, "应用程序没有调用 WSAStartup，或者 WSAStartup 失败。"                 },
    };
    std::set<std::string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failureText(c.failure), c.text);
        seen.insert(failureText(c.failure));
    }
    EXPECT_EQ(seen.size(), std::size(cases));
    // Our own kinds and the system's numbers no longer share one number: a socket error
    // number that merely equals one of our old codes is just an unknown number.
    for (int other : {-22, -10, -1, 0, 10061, 11001, 99999})
        EXPECT_EQ(failureText({FailureKind::socketError, other}), "未知错误");
}

// The window's log line and the reason a person reads differ only where the window's line
// hides what the server said.
TEST(FailureText, ARefusingStatusIsNamedInTheReasonOnly) {
    struct Case {
        Failure failure;
        const char* logged;
        const char* reason;
    } cases[] = {
        {{FailureKind::refusedStatus, 403, "Forbidden"},
         "出现错误",                                                  "出现错误：服务器返回 403 Forbidden"},
        {{FailureKind::refusedStatus, 404, "Not Found"},
         "出现错误",                                                  "出现错误：服务器返回 404 Not Found"},
        {{FailureKind::refusedStatus, 400, ""},           "出现错误", "出现错误：服务器返回 400"          },
        {{FailureKind::rangeNotKept},                     "出现错误", "出现错误"                                },
        {{FailureKind::unsupportedStatus, 500},
         "暂时不支持的返回, 返回号[500]",                      "暂时不支持的返回, 返回号[500]"    },
        {{FailureKind::connectFailed, 8080, "127.0.0.1"},
         "连接 [127.0.0.1:8080]失败",                                 "连接 [127.0.0.1:8080]失败"               },
        {{FailureKind::stopped},                          "",             ""                                            },
        {{},                                              "",             ""                                            },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(failureText(c.failure), c.logged);
        EXPECT_EQ(failureReason(c.failure), c.reason);
    }
}

} // namespace
