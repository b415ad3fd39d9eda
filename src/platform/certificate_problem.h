#pragma once
// Why a server's certificate was rejected, in the terms every TLS library of the program
// reports it in.

namespace platform {

enum class CertificateProblem {
    none,
    expired,
    notYetValid,
    nameMismatch,
    untrusted,
    revoked,
    other
};

} // namespace platform
