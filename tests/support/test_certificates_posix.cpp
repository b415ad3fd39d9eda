/*
 * Runs the openssl command in the certificates' folder to make a CA, five server certificates it
 * signs and one self-signed certificate, appending all output to openssl.log. The constructor
 * chains the steps with &&, so the first failing command stops the rest and leaves made() false.
 * The CA must come first because every signed certificate is issued with its key.
 */
#include "support/test_certificates.h"

#include <cstdlib>

namespace testsupport {

namespace {

// Every key is a new unencrypted P-256 elliptic-curve key, written as PEM.
constexpr const char* newKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

} // namespace

TestCertificates::TestCertificates() {
    made_ = run(std::string("req -x509 ") + newKey + " -keyout ca.key -out ca.pem -days 30" +
                " -subj '/CN=swfdl test CA' -addext basicConstraints=critical,CA:TRUE" +
                " -addext keyUsage=critical,keyCertSign") &&
            makeSigned("good", "DNS:localhost,IP:127.0.0.1", 30) &&
            makeSigned("wrong-name", "DNS:other.example", 30) &&
            makeSigned("wildcard", "DNS:*.example.test", 30) &&
            makeSigned("partial-wildcard", "DNS:f*.example.test", 30) &&
            // A validity that ended a day before it began: expired from the start.
            makeSigned("expired", "DNS:localhost,IP:127.0.0.1", -1) &&
            run(std::string("req -x509 ") + newKey +
                " -keyout self-signed.key -out self-signed.pem -days 30 -subj /CN=localhost" +
                " -addext subjectAltName=DNS:localhost,IP:127.0.0.1");
}

std::string TestCertificates::log() const {
    return readFile(folder_.file("openssl.log"));
}

CertificateFiles TestCertificates::filesOf(const std::string& name) const {
    return {folder_.file(name + ".pem"), folder_.file(name + ".key")};
}

// The folder is our own temporary one, so its path needs no quoting beyond the quotes.
bool TestCertificates::run(const std::string& arguments) {
    std::string command =
        "cd '" + folder_.path() + "' && openssl " + arguments + " >>openssl.log 2>&1 </dev/null";
    return std::system(command.c_str()) == 0;
}

// Writes the subject alternative names to an extension file, makes a key and a signing request,
// then has the CA sign it for the given days; -CAcreateserial makes the serial file at the first
// signing, and later signings reuse it.
bool TestCertificates::makeSigned(const std::string& name, const std::string& names, int days) {
    return writeFile(folder_.file(name + ".ext"), "subjectAltName=" + names + "\n") &&
           run(std::string("req ") + newKey + " -keyout " + name + ".key -out " + name +
               ".csr -subj /CN=" + name) &&
           run("x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " +
               name + ".pem -days " + std::to_string(days) + " -extfile " + name + ".ext");
}

} // namespace testsupport
