// The built tool against nginx speaking TLS with certificates the test makes: what a good
// certificate gives, what each kind of rejected one says, redirects across schemes and -c.

#include "child_process.h"
#include "download/resume/resume_record.h"
#include "download/resume/resume_plan.h"
#include "platform/socket.h"
#include "support/forward_proxy.h"
#include "support/nginx_peer.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"
#include "tool_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::NginxPeer;
using testsupport::ScriptedServer;
using testsupport::TempFolder;
namespace fs = std::filesystem;

constexpr auto toolTimeout = 60s;

// Accepts connections on 127.0.0.1 and closes each at once, counting them: a server that
// goes away in the middle of the handshake.
class CuttingServer {
public:
    // Port 0 lets the system pick a free port, and the backlog is 16; the thread is started only
    // when listening succeeded, so a server that is not ready has no thread to join.
    CuttingServer() : listener_(platform::TcpSocket::open(platform::AddressFamily::ipv4)) {
        ready_ =
            listener_.valid() && listener_.listenOn({platform::IpAddress::ipv4Loopback(), 0}, 16);
        if (ready_)
            thread_ = std::thread([this] { serve(); });
    }
    // stop_ must be set before the join, or serve would loop forever. serve rechecks it after each
    // wait of at most 10 ms, so the join returns soon after.
    ~CuttingServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool ready() const { return ready_; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(listener_.localPort()) + path;
    }
    // Reads the atomic count, so the test thread can call this while serve is still incrementing
    // it.
    int accepted() const { return accepted_; }

private:
    // The wait is bounded so that stop_ is seen without a pending connection. Each accepted socket
    // is counted and then goes out of scope at the end of its iteration, with nothing read from it
    // or written to it.
    void serve() {
        while (!stop_) {
            if (listener_.waitReadable(10ms) != platform::WaitResult::ready)
                continue;
            platform::TcpSocket connection = listener_.accept();
            if (connection.valid())
                ++accepted_;
        }
    }

    // Declared before listener_, so it is constructed before the socket is opened and destroyed
    // after it.
    platform::SocketLibrary library_;
    platform::TcpSocket listener_;
    bool ready_ = false;
    // Atomic because the destructor writes it on one thread while serve reads it on another.
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

class SwfdlToolTls : public testing::Test {
protected:
    // Builds the certificates, a 3,145,735-byte pattern file, a plain HTTP server and one nginx
    // per Served value, once for the whole suite. plain_ must exist before the nginx redirects
    // point at it, and servers_[good] before plain_'s redirects point back. Failures do not stop
    // setup here: they are folded into started_, which each test's SetUp checks.
    static void SetUpTestSuite() {
        certificates_ = new testsupport::TestCertificates;
        file_ = new std::string(testsupport::patternBytes(3 * 1024 * 1024 + 7, 3));
        plain_ = new ScriptedServer;
        plain_->serve("/plain.mp4", testsupport::fileReply(*file_));
        for (Served which : {good, wrongName, expired, selfSigned, plainHttp}) {
            servers_[which] = new NginxPeer;
            const testsupport::CertificateFiles files = filesFor(which);
            // plainHttp gets no certificate, so it serves plain HTTP. The good files that filesFor
            // returns for it go unused.
            if (which != plainHttp)
                servers_[which]->useTls(files.certificate, files.key);
            servers_[which]->addRedirect("/to-http.mp4", plain_->url("/plain.mp4"));
            servers_[which]->addRedirect("/to-http-308.mp4", plain_->url("/plain.mp4"), 308);
        }
        // Only the good server throttles slow.mp4, so the killed-download test can stop the tool
        // partway through the file.
        servers_[good]->limitRate("/slow.mp4", "256k");
        started_ = certificates_->made() && servers_[good]->addFile("slow.mp4", *file_);
        // && short-circuits, so once one step fails, no later server has files added or is
        // started.
        for (NginxPeer* server : servers_)
            started_ = started_ && server->addFile("clip.mp4", *file_) && server->start();
        // Following this redirect means a handshake with the good server's trusted certificate.
        plain_->serve("/to-https.mp4",
                      testsupport::redirectReply(302, servers_[good]->url("/clip.mp4")));
        // The usual way a site moves to https today.
        plain_->serve("/to-https-308.mp4",
                      testsupport::redirectReply(308, servers_[good]->url("/clip.mp4")));
    }
    // The pointers are nulled after delete, so a second teardown deletes nothing twice.
    static void TearDownTestSuite() {
        for (NginxPeer*& server : servers_) {
            delete server;
            server = nullptr;
        }
        delete plain_;
        delete file_;
        delete certificates_;
    }
    // SetUpTestSuite cannot fail a test, so every test re-checks the shared state here. The nginx
    // check comes first, so a missing binary is reported as such rather than as a failed start.
    void SetUp() override {
        ASSERT_TRUE(NginxPeer::installed()) << "nginx is missing: run scripts/install-deps.sh";
        ASSERT_TRUE(certificates_->made()) << certificates_->log();
        ASSERT_TRUE(started_) << servers_[good]->errorLog();
        ASSERT_TRUE(plain_->waitUntilReady());
    }

    // The values index servers_, and servedCount sizes that array.
    enum Served { good, wrongName, expired, selfSigned, plainHttp, servedCount };
    // good and plainHttp both take the default branch.
    static testsupport::CertificateFiles filesFor(Served which) {
        switch (which) {
        case wrongName:
            return certificates_->wrongName();
        case expired:
            return certificates_->expired();
        case selfSigned:
            return certificates_->selfSigned();
        default:
            return certificates_->good();
        }
    }

    // The tool with -d, --url and -o x, trusting the test's CA.
    RunOutput fetch(std::vector<std::string> args, const std::string& address) {
        // Options go in front, then the caller's args, with the CA file and the address last. For
        // example, fetch({"-q"}, a) runs: -d dir --url -o x -q --ca-certificate ca a.
        args.insert(args.begin(), {"-d", dir_.path(), "--url", "-o", "x"});
        args.insert(args.end(), {"--ca-certificate", certificates_->caFile(), address});
        return runProcess(SWFDL_TOOL, args, toolTimeout);
    }
    // The tool names the output x.mp4 for "-o x".
    std::string saved() const { return testsupport::readFile(dir_.file("x.mp4")); }

    // Not static: each test gets a fresh fixture object, so each test has its own empty folder.
    TempFolder dir_;
    static testsupport::TestCertificates* certificates_;
    static std::string* file_;
    static ScriptedServer* plain_;
    static NginxPeer* servers_[servedCount];
    static bool started_;
};

testsupport::TestCertificates* SwfdlToolTls::certificates_ = nullptr;
std::string* SwfdlToolTls::file_ = nullptr;
ScriptedServer* SwfdlToolTls::plain_ = nullptr;
NginxPeer* SwfdlToolTls::servers_[servedCount] = {};
bool SwfdlToolTls::started_ = false;

TEST_F(SwfdlToolTls, TrustedCertificateGivesTheWholeFileOverParallelConnections) {
    // By address and by name; one connection and five, each with its own handshake.
    const std::string byName =
        "https://localhost:" + servers_[good]->url("/clip.mp4").substr(sizeof "https://127.0.0.1");
    for (const std::string& address : {servers_[good]->url("/clip.mp4"), byName}) {
        for (const char* connections : {"1", "5"}) {
            SCOPED_TRACE(address + " -n " + connections);
            // Removing the output keeps a file from the previous iteration from passing the
            // comparison.
            fs::remove(dir_.file("x.mp4"));
            const RunOutput result = fetch({"-q", "-n", connections}, address);
            EXPECT_EXIT_STATUS(result, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(testsupport::firstDifference(saved(), *file_), "");
        }
    }
}

TEST_F(SwfdlToolTls, ThroughAProxyEveryConnectionTunnelsAndTheServerIsStillVerified) {
    testsupport::ForwardProxy proxy;
    ASSERT_TRUE(proxy.waitUntilReady());
    const std::string address = servers_[good]->url("/clip.mp4");
    const RunOutput result = fetch({"-q", "-n", "5", "--proxy", proxy.url()}, address);
    EXPECT_EXIT_STATUS(result, 0);
    EXPECT_EQ(testsupport::firstDifference(saved(), *file_), "");
    // Nothing but tunnels: a whole-address GET would hand the proxy the request in clear.
    const std::string target = address.substr(
        sizeof "https://" - 1, address.find('/', sizeof "https://") - (sizeof "https://" - 1));
    const std::vector<testsupport::ProxyRequest> asked = proxy.requests();
    // Without this check, an empty request list would let the loop below pass with no checks at
    // all.
    ASSERT_FALSE(asked.empty());
    for (const testsupport::ProxyRequest& request : asked) {
        EXPECT_EQ(request.method, "CONNECT") << request.raw;
        EXPECT_EQ(request.target, target) << request.raw;
    }

    // TLS runs end to end: the certificate checked is the server's, not the proxy's.
    fs::remove(dir_.file("x.mp4"));
    const RunOutput wrong =
        fetch({"-q", "--proxy", proxy.url()}, servers_[wrongName]->url("/clip.mp4"));
    EXPECT_EXIT_STATUS(wrong, 1);
    EXPECT_NE(wrong.err.find("原因：服务器证书验证失败：证书与主机名不符"), std::string::npos)
        << wrong.err;
    // A verification failure leaves no output file behind.
    EXPECT_FALSE(fs::exists(dir_.file("x.mp4")));
}

TEST_F(SwfdlToolTls, HttpsShareLinkGivesAnHttpsVideoAddress) {
    // "/clip.swf" becomes "/clip.mp4" on the same server, over TLS.
    const std::string link = servers_[good]->url("/clip.swf");
    // Calls runProcess directly rather than fetch, because fetch always adds --url. Without that
    // option the address is taken as a share link.
    const RunOutput result = runProcess(
        SWFDL_TOOL,
        {"-d", dir_.path(), "-o", "x", "-q", "--ca-certificate", certificates_->caFile(), link},
        toolTimeout);
    EXPECT_EXIT_STATUS(result, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testsupport::firstDifference(saved(), *file_), "");
}

TEST_F(SwfdlToolTls, RangeConnectionsResumeTheFirstConnectionsSession) {
    // -v makes the tool report how each connection's handshake went, and five connections give the
    // later ones a session to resume.
    const RunOutput result = fetch({"-v", "-n", "5"}, servers_[good]->url("/clip.mp4"));
    EXPECT_EXIT_STATUS(result, 0);
    EXPECT_TRUE(saved() == *file_);
    EXPECT_NE(result.err.find("加密连接建立成功（沿用先前的会话）"), std::string::npos)
        << result.err;
}

TEST_F(SwfdlToolTls, RejectedCertificateEndsAtOnceWithTheReason) {
    struct Case {
        Served server;
        std::string reason;
    };
    const Case cases[] = {
        {wrongName,  "服务器证书验证失败：证书与主机名不符"         },
        {expired,    "服务器证书验证失败：证书已过期"                  },
        {selfSigned, "服务器证书验证失败：证书的颁发机构不受信任"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The engine would wait 5 seconds before a retry.
        const auto started = std::chrono::steady_clock::now();
        const RunOutput result = fetch({}, servers_[c.server]->url("/clip.mp4"));
        EXPECT_EXIT_STATUS(result, 1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
        EXPECT_NE(result.err.find("原因：" + c.reason), std::string::npos) << result.err;
        // An empty folder means that neither a partial file nor any other file was created.
        EXPECT_TRUE(fs::is_empty(dir_.path()));
    }
    // Without the test's CA the good certificate is as unknown as a self-signed one.
    const RunOutput result = runProcess(
        SWFDL_TOOL, {"-d", dir_.path(), "--url", servers_[good]->url("/clip.mp4")}, toolTimeout);
    EXPECT_EXIT_STATUS(result, 1);
    EXPECT_NE(result.err.find("证书的颁发机构不受信任"), std::string::npos) << result.err;
}

TEST_F(SwfdlToolTls, InsecureTakesAnUntrustedCertificateAfterAWarning) {
    const std::string warning = "警告：不验证服务器的证书";
    const RunOutput result = fetch({"--insecure"}, servers_[selfSigned]->url("/clip.mp4"));
    EXPECT_EXIT_STATUS(result, 0);
    EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
    EXPECT_TRUE(saved() == *file_);

    fs::remove(dir_.file("x.mp4"));
    // With -q even the insecure warning is withheld, so err stays empty.
    const RunOutput quiet = fetch({"--insecure", "-q"}, servers_[wrongName]->url("/clip.mp4"));
    EXPECT_EXIT_STATUS(quiet, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(saved() == *file_);
}

// Both directions are tried, each by two cases: http to https with 302 and 308, and https to http
// through the nginx redirects.
TEST_F(SwfdlToolTls, RedirectsCrossBetweenSchemes) {
    const std::string cases[] = {plain_->url("/to-https.mp4"), plain_->url("/to-https-308.mp4"),
                                 servers_[good]->url("/to-http.mp4"),
                                 servers_[good]->url("/to-http-308.mp4")};
    for (const std::string& address : cases) {
        SCOPED_TRACE(address);
        fs::remove(dir_.file("x.mp4"));
        const RunOutput result = fetch({"-q", "-n", "5"}, address);
        EXPECT_EXIT_STATUS(result, 0);
        EXPECT_EQ(testsupport::firstDifference(saved(), *file_), "");
    }
}

TEST_F(SwfdlToolTls, ServerThatDoesNotSpeakTlsIsNotAskedAgain) {
    // nginx answers the first bytes of the handshake with an HTTP error.
    std::string address = servers_[plainHttp]->url("/clip.mp4");
    // Replaces "http" with "https" and keeps the same host and port, so the handshake reaches a
    // server that only speaks plain HTTP.
    address.replace(0, 4, "https");
    const auto started = std::chrono::steady_clock::now();
    const RunOutput result = fetch({}, address);
    EXPECT_EXIT_STATUS(result, 1);
    // Under 4 s, against the 5 s wait before a retry, this shows the server was not asked again.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_NE(result.err.find("原因：服务器拒绝了加密连接："), std::string::npos) << result.err;
}

TEST_F(SwfdlToolTls, ConnectionCutDuringTheHandshakeIsRetried) {
    CuttingServer server;
    ASSERT_TRUE(server.ready());
    // Set only around this run and unset right after, so later child processes do not inherit it.
    ASSERT_EQ(setenv("SWFDL_TEST_RETRY_WAIT_MS", "20", 1), 0);
    const RunOutput result = fetch({"--retries", "2"}, server.url("/clip.mp4"));
    unsetenv("SWFDL_TEST_RETRY_WAIT_MS");
    EXPECT_EXIT_STATUS(result, 1);
    // Three connections: the first attempt plus the two retries that --retries 2 allows.
    EXPECT_EQ(server.accepted(), 3);
    EXPECT_NE(result.err.find("原因：建立加密连接时连接中断"), std::string::npos) << result.err;
}

TEST_F(SwfdlToolTls, UnusableCaFileIsAUsageError) {
    const std::string notPem = dir_.file("not-a-certificate.pem");
    ASSERT_TRUE(testsupport::writeFile(notPem, "just text\n"));
    // Checked before any request, for an http:// address too: the option is wrong whatever
    // the run fetches, and the user learns it at once.
    for (const std::string& address : {servers_[good]->url("/clip.mp4"), plain_->url("/plain.mp4")})
        for (const std::string& file : {dir_.file("missing.pem"), notPem, std::string()}) {
            SCOPED_TRACE(address + " " + file);
            const RunOutput result = runProcess(
                SWFDL_TOOL, {"-d", dir_.path(), "--url", "--ca-certificate", file, address},
                toolTimeout);
            EXPECT_EXIT_STATUS(result, 2);
            EXPECT_NE(result.err.find("无法使用CA证书文件：" + file), std::string::npos)
                << result.err;
        }
    // Only the file the test wrote remains, so no run created an output or a record.
    EXPECT_EQ(testsupport::listFolder(dir_.path()), "not-a-certificate.pem");
}

// A FIFO standing in for the system's certificate store (the file SSL_CERT_FILE names):
// counts the times it is opened for reading, each reader finding an empty store.
class StoreReads {
public:
    // The FIFO is made with mode 0600, and the watcher thread starts only when mkfifo succeeded.
    explicit StoreReads(std::string path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (made_)
            thread_ = std::thread([this] { watch(); });
    }
    // watch sleeps 2 ms per pass, so the join returns shortly after stop_ is set.
    ~StoreReads() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool made() const { return made_; }
    int count() const { return reads_; }

private:
    // Without a reader, opening for writing without waiting fails (ENXIO); with one it
    // succeeds, and closing at once hands the reader the end of the file.
    void watch() {
        // A reader that keeps the FIFO open across several passes makes each open succeed.
        // Counting only the change from no reader to a reader counts it once.
        bool readerSeen = false;
        while (!stop_) {
            // O_CLOEXEC keeps this descriptor out of any tool process the test thread starts at
            // the same moment.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                if (!readerSeen)
                    ++reads_;
                ::close(fd);
            }
            readerSeen = fd >= 0; // the same reader until it has let go
            std::this_thread::sleep_for(2ms);
        }
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> reads_{0};
    std::thread thread_;
};

TEST_F(SwfdlToolTls, SystemStoreIsReadOnlyForHttpsAndOncePerRun) {
    StoreReads store(dir_.file("store.fifo"));
    ASSERT_TRUE(store.made());
    ::setenv("SSL_CERT_FILE", dir_.file("store.fifo").c_str(), 1);
    // jobs: "1" for the https list, so that a second store read could not hide in the
    // first (one opening of the FIFO lets every waiting reader through).
    const auto runList =
        [&](const std::string& first, const std::string& second, const char* jobs) {
        // Each line names its output, so the files are one.mp4 and two.mp4.
        ASSERT_TRUE(
            testsupport::writeFile(dir_.file("list.txt"), first + " one\n" + second + " two\n"));
        const RunOutput result =
            runProcess(SWFDL_TOOL,
                       {"-q", "-d", dir_.path(), "--url", "-j", jobs, "--ca-certificate",
                        certificates_->caFile(), "-i", dir_.file("list.txt")},
                       20s);
        EXPECT_EXIT_STATUS(result, 0);
        EXPECT_EQ(testsupport::firstDifference(testsupport::readFile(dir_.file("one.mp4")), *file_),
                  "");
        EXPECT_EQ(testsupport::firstDifference(testsupport::readFile(dir_.file("two.mp4")), *file_),
                  "");
        // Removing both outputs lets the next call's checks see only that run's files.
        fs::remove(dir_.file("one.mp4"));
        fs::remove(dir_.file("two.mp4"));
    };
    // http:// only: the CA file is checked, the store never opened.
    runList(plain_->url("/plain.mp4"), plain_->url("/plain.mp4"), "2");
    EXPECT_EQ(store.count(), 0);
    // The run's second https download takes the context its first one made.
    runList(servers_[good]->url("/clip.mp4"), servers_[good]->url("/clip.mp4"), "1");
    ::unsetenv("SSL_CERT_FILE");
    // One opening across two https downloads in one run.
    EXPECT_EQ(store.count(), 1);
}

TEST_F(SwfdlToolTls, KilledDownloadContinuesOverTlsFromItsRecord) {
    const std::string address = servers_[good]->url("/slow.mp4");
    const std::string record = dir_.file("slow.mp4.swfdl");
    // Returns the bytes the record lists as present, or 0 when the record is missing or does not
    // parse.
    const auto claimed = [&] {
        const ParsedRecord parsed = parseResumeRecord(testsupport::readFile(record));
        return parsed.record ? engine::coveredBytes(parsed.record->present) : 0;
    };
    {
        // Scoped so that the killed process is waited for and released before the rerun starts.
        ChildProcess tool(SWFDL_TOOL, {"-q", "-d", dir_.path(), "--url", "-o", "x",
                                       "--ca-certificate", certificates_->caFile(), address});
        ASSERT_TRUE(tool.started());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Polls every 20 ms until the record claims some bytes, the tool exits, or 20 s pass.
        while (claimed() == 0 && tool.running() && std::chrono::steady_clock::now() < deadline)
            ::usleep(20000);
        ASSERT_GT(claimed(), 0) << tool.err();
        // SIGKILL gives the tool no chance to finish or tidy up, so the record stays as it was
        // last written.
        tool.signal(SIGKILL);
        ASSERT_TRUE(tool.wait(10s));
    }
    // The record must cover less than the whole file, so -c has something left to fetch.
    ASSERT_LT(claimed(), static_cast<std::int64_t>(file_->size()));
    const RunOutput rerun = fetch({"-c"}, address);
    EXPECT_EXIT_STATUS(rerun, 0);
    EXPECT_NE(rerun.err.find("继续下载未完成的文件"), std::string::npos) << rerun.err;
    EXPECT_EQ(testsupport::fileDifference(dir_.file("x.mp4"), *file_), "");
    // Only x.mp4 remains: the record is gone once the download completes.
    EXPECT_EQ(testsupport::listFolder(dir_.path()), "x.mp4");
}

} // namespace
