#pragma once
// Certificates for TLS tests, made by the openssl command in a folder of their own and
// removed with it: a CA, server certificates it signed (for localhost and 127.0.0.1, for
// another name only, for wildcard names, and one that has expired), and a self-signed one nobody trusts.
// POSIX only.

#include "support/temp_folder.h"

#include <string>

namespace testsupport {

struct CertificateFiles {
    std::string certificate; // PEM
    std::string key;         // PEM, unencrypted
};

class TestCertificates {
public:
    TestCertificates();

    // Whether every file was made; log() holds the openssl output otherwise.
    bool made() const { return made_; }
    std::string log() const;

    std::string caFile() const { return folder_.file("ca.pem"); }
    CertificateFiles good() const { return filesOf("good"); }
    CertificateFiles wrongName() const { return filesOf("wrong-name"); }
    // Names only "*.example.test", and only "f*.example.test" (a partial wildcard).
    CertificateFiles wildcard() const { return filesOf("wildcard"); }
    CertificateFiles partialWildcard() const { return filesOf("partial-wildcard"); }
    CertificateFiles expired() const { return filesOf("expired"); }
    CertificateFiles selfSigned() const { return filesOf("self-signed"); }

private:
    CertificateFiles filesOf(const std::string& name) const;
    bool run(const std::string& arguments);
    bool makeSigned(const std::string& name, const std::string& names, int days);

    TempFolder folder_;
    bool made_ = false;
};

} // namespace testsupport
