#pragma once
// A TLS front for tests: takes https connections on 127.0.0.1 with a certificate of the
// test's choosing, notes the name each client asked for (SNI), and passes the decrypted
// bytes to a plain server on 127.0.0.1 (a ScriptedServer, say) and its answer back, so that
// a scripted exchange can run over https. POSIX only.

#include "support/loopback_listener.h"
#include "support/test_certificates.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class TlsFront {
public:
    TlsFront(const CertificateFiles& files, std::uint16_t backendPort);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    // Whether the certificate loaded and the port listens.
    [[nodiscard]] bool ready();
    std::uint16_t port() const { return listener_.port(); }
    // The SNI of each ClientHello so far, in order; "" for a hello without one.
    std::vector<std::string> serverNames() const;

    struct Context;

private:
    void serve(platform::TcpSocket client);

    std::unique_ptr<Context> context_;
    std::uint16_t backendPort_;
    LoopbackListener listener_; // last: its threads use everything above
};

} // namespace testsupport
