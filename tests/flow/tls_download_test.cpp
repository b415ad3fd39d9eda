// https share links in the real window, against nginx speaking TLS on localhost with
// certificates from a CA that tls_flow.sh made and added to the prefix's Root store, as an
// administrator adds a company's root. The script names the servers in the environment:
//   SWFDL_TEST_TLS_GOOD        https://localhost:PORT, a certificate from that CA
//   SWFDL_TEST_TLS_WRONG_NAME  the same CA, issued for another name
//   SWFDL_TEST_TLS_EXPIRED     the same CA, expired
//   SWFDL_TEST_TLS_UNTRUSTED   a CA the store does not know
//   SWFDL_TEST_TLS_PLAIN       http://localhost:PORT, whose /player/e/6/moved.mp4 is a 302 to
//                              the good server's video
//   SWFDL_TEST_TLS_VIDEO       the served /player/e/6/v.mp4, as a path of this program

#include "flow/flow_fixture.h"

#include "driver/user_input.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace flow {
namespace {

using namespace std::chrono_literals;
using ui::driver::waitUntil;

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class TlsDownload : public DownloadFlow {
protected:
    void SetUp() override {
        DownloadFlow::SetUp();
        if (fromEnvironment("SWFDL_TEST_TLS_GOOD").empty())
            GTEST_SKIP() << "run through tests/flow/tls_flow.sh, which starts the servers";
        std::optional<std::string> served = readWholeFile(fromEnvironment("SWFDL_TEST_TLS_VIDEO"));
        ASSERT_TRUE(served) << fromEnvironment("SWFDL_TEST_TLS_VIDEO");
        video = std::move(*served);
    }

    // Link, folder and name as a user enters them, then the start click.
    [[nodiscard]] bool startDownloadOf(const std::string& link, const std::string& name) {
        return typeInto("编辑框_分享链接", link) && chooseTestFolder() &&
               typeInto("编辑框_文件名", name) && click("按钮_开始下载");
    }

    // Starts the player link of v on the server named by variable, and waits for the
    // closing message; expects the failure that names problem, within a time that leaves
    // no room for a retry, and no file in the folder.
    void expectRefusal(const char* variable, const std::string& problem) {
        SCOPED_TRACE(variable);
        ASSERT_TRUE(startProgram());
        ASSERT_TRUE(startDownloadOf(fromEnvironment(variable) + "/player/e/1/v.swf", "片名"));
        const auto clicked = std::chrono::steady_clock::now();
        const std::string expected =
            "下载失败，没有写入任何文件\n服务器证书验证失败：" + problem + " (";
        std::optional<MessageBoxView> box = waitForMessageBox(
            *app, [&](const std::string& text) { return text.starts_with("下载失败"); }, 20s);
        ASSERT_TRUE(box) << "no closing message";
        // The engine waits 5 s before any retry: a message within 4 s came without one.
        EXPECT_LT(std::chrono::steady_clock::now() - clicked, 4s) << "retried a refusal";
        EXPECT_TRUE(box->text.starts_with(expected)) << box->text;
        EXPECT_EQ(box->caption, "下载失败");
        expectIdle();
        ASSERT_TRUE(answer(box->box, IDOK));
        EXPECT_TRUE(folder.entries().empty()) << "no file claimed complete, none begun";
    }

    std::string windowTextOf(std::string_view name) const {
        return ui::driver::windowText(control(name));
    }

    std::string video;
};

TEST_F(TlsDownload, HttpsShareLinkDownloadsTheWholeFileCheckedByTheWindowsStore) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(
        startDownloadOf(fromEnvironment("SWFDL_TEST_TLS_GOOD") + "/player/e/1/v.swf", "加密"));
    HWND box = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    expectIdle();
    ASSERT_TRUE(answer(box, IDOK));
    std::optional<std::string> saved = readWholeFile(folder.file("加密.mp4"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), video.size());
    EXPECT_TRUE(*saved == video) << "the file differs from the served one";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"加密.mp4"});
}

TEST_F(TlsDownload, RedirectFromHttpToHttpsIsFollowed) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(
        startDownloadOf(fromEnvironment("SWFDL_TEST_TLS_PLAIN") + "/player/e/1/moved.swf", "跳转"));
    HWND box = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    ASSERT_TRUE(answer(box, IDOK));
    std::optional<std::string> saved = readWholeFile(folder.file("跳转.mp4"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(*saved == video) << "the file differs from the served one";
}

TEST_F(TlsDownload, CertificateForAnotherNameEndsAtOnceWithTheReason) {
    expectRefusal("SWFDL_TEST_TLS_WRONG_NAME", "证书与主机名不符");
}

TEST_F(TlsDownload, ExpiredCertificateEndsAtOnceWithTheReason) {
    expectRefusal("SWFDL_TEST_TLS_EXPIRED", "证书已过期");
}

TEST_F(TlsDownload, CertificateFromAnUnknownCaEndsAtOnceWithTheReason) {
    expectRefusal("SWFDL_TEST_TLS_UNTRUSTED", "证书的颁发机构不受信任");
}

// Not run with the tests: bench/window_https.sh runs it with SWFDL_TLS_BIG_MIB set and prints
// the wall time of the same large file over https and over http, from the start click to the
// closing message.
TEST_F(TlsDownload, DISABLED_BenchHttpsAgainstHttp) {
    std::optional<std::string> big = readWholeFile(fromEnvironment("SWFDL_TEST_TLS_BIG"));
    ASSERT_TRUE(big) << "SWFDL_TLS_BIG_MIB was not set";
    ASSERT_TRUE(startProgram());
    struct Run {
        const char* scheme;
        const char* server;
    } runs[] = {
        {"https", "SWFDL_TEST_TLS_GOOD" },
        {"http",  "SWFDL_TEST_TLS_PLAIN"}
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.scheme);
        const std::string name = std::string("big-") + run.scheme;
        ASSERT_TRUE(
            typeInto("编辑框_分享链接", fromEnvironment(run.server) + "/player/e/1/big.swf"));
        if (windowTextOf("编辑框_保存路径") != folder.path()) {
            ASSERT_TRUE(chooseTestFolder());
        }
        ASSERT_TRUE(typeInto("编辑框_文件名", name));
        const auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(click("按钮_开始下载"));
        std::optional<MessageBoxView> box = waitForMessageBox(
            *app, [](const std::string& text) { return text == "下载完成"; }, 600s);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - clicked;
        ASSERT_TRUE(box) << "no closing message";
        ASSERT_TRUE(answer(box->box, IDOK));
        std::optional<std::string> saved = readWholeFile(folder.file(name + ".mp4"));
        const bool identical = saved && *saved == *big;
        EXPECT_TRUE(identical);
        std::printf("window %-5s %lld MiB: %.2f s wall, %s\n", run.scheme,
                    static_cast<long long>(big->size() >> 20), wall.count(),
                    identical ? "byte-identical" : "DIFFERENT");
        std::fflush(stdout);
    }
}

} // namespace
} // namespace flow
