// The chain parameters with the revocation wait, which the headers leave out by default.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include "platform/tls_verify_win.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>

namespace platform {

namespace {

struct ChainDeleter {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using ChainPointer = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;

// The longest the revocation check may wait for the servers that publish revocation lists,
// for the whole chain. Past it the status is unknown, which the policy below lets pass, as
// browsers do: a server that cannot be reached must not stop a download.
constexpr DWORD revocationWaitMs = 3000;

std::wstring wideOf(std::string_view text) {
    int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string codeText(DWORD code) {
    const char* name = nullptr;
    switch (static_cast<HRESULT>(code)) {
    case CERT_E_EXPIRED:
        name = "CERT_E_EXPIRED";
        break;
    case CERT_E_CN_NO_MATCH:
        name = "CERT_E_CN_NO_MATCH";
        break;
    case CERT_E_UNTRUSTEDROOT:
        name = "CERT_E_UNTRUSTEDROOT";
        break;
    case CERT_E_CHAINING:
        name = "CERT_E_CHAINING";
        break;
    case CRYPT_E_REVOKED:
        name = "CRYPT_E_REVOKED";
        break;
    case CERT_E_WRONG_USAGE:
        name = "CERT_E_WRONG_USAGE";
        break;
    default:
        break;
    }
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
    return name ? std::string(name) + " " + number : std::string(number);
}

// CERT_E_EXPIRED stands for both ends of the validity; the certificate's own dates say which.
CertificateProblem problemOf(DWORD code, PCCERT_CONTEXT certificate) {
    switch (static_cast<HRESULT>(code)) {
    case CERT_E_EXPIRED:
        return CertVerifyTimeValidity(nullptr, certificate->pCertInfo) < 0
                   ? CertificateProblem::notYetValid
                   : CertificateProblem::expired;
    case CERT_E_CN_NO_MATCH:
        return CertificateProblem::nameMismatch;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case TRUST_E_CERT_SIGNATURE:
        return CertificateProblem::untrusted;
    case CRYPT_E_REVOKED:
        return CertificateProblem::revoked;
    default:
        return CertificateProblem::other;
    }
}

ChainPointer chainOf(PCCERT_CONTEXT certificate, bool checkRevocation) {
    char serverAuthentication[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {serverAuthentication};
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    parameters.dwUrlRetrievalTimeout = revocationWaitMs;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    auto build = [&] {
        // The intermediate certificates the server sent sit in the certificate's own store.
        return CertGetCertificateChain(
            nullptr, certificate, nullptr, certificate->hCertStore, &parameters,
            checkRevocation ? CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                  CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT
                            : 0,
            nullptr, &chain);
    };
    // A system that knows fewer of the later fields refuses their size: it then gets the
    // original parameters, and its own revocation wait.
    if (!build()) {
        parameters.cbSize = offsetof(CERT_CHAIN_PARA, RequestedIssuancePolicy);
        if (!build())
            return nullptr;
    }
    return ChainPointer(chain);
}

// The SSL policy's verdict on chain for host: 0 when it passes, else the error code.
DWORD policyError(PCCERT_CHAIN_CONTEXT chain, std::string_view host) {
    std::wstring serverName = wideOf(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = serverName.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        return GetLastError();
    return status.dwError;
}

// What the chain itself says, before the policy: Wine's SSL policy lets a chain that ends
// at an issuer nobody has (a partial chain) pass, so the chain's own status is read first,
// the same on both systems. An unknown revocation status is no verdict here.
std::optional<CertificateVerdict> chainVerdict(PCCERT_CHAIN_CONTEXT chain,
                                               PCCERT_CONTEXT certificate) {
    constexpr DWORD revocationUnknown =
        CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    const DWORD status = chain->TrustStatus.dwErrorStatus & ~revocationUnknown;
    auto verdict = [](CertificateProblem problem, HRESULT code) {
        return CertificateVerdict{problem, codeText(static_cast<DWORD>(code))};
    };
    if (status == 0)
        return std::nullopt;
    if (status & CERT_TRUST_IS_REVOKED)
        return verdict(CertificateProblem::revoked, CRYPT_E_REVOKED);
    if (status & CERT_TRUST_IS_PARTIAL_CHAIN)
        return verdict(CertificateProblem::untrusted, CERT_E_CHAINING);
    if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_NOT_SIGNATURE_VALID))
        return verdict(CertificateProblem::untrusted, CERT_E_UNTRUSTEDROOT);
    if (status & CERT_TRUST_IS_NOT_TIME_VALID)
        return verdict(problemOf(static_cast<DWORD>(CERT_E_EXPIRED), certificate), CERT_E_EXPIRED);
    if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
        return verdict(CertificateProblem::other, CERT_E_WRONG_USAGE);
    return std::nullopt; // the policy below names what else there is
}

} // namespace

CertificateVerdict verifyServerCertificate(PCCERT_CONTEXT certificate, std::string_view host) {
    ChainPointer chain = chainOf(certificate, true);
    if (!chain)
        return {CertificateProblem::other, codeText(GetLastError())};
    if (std::optional<CertificateVerdict> verdict = chainVerdict(chain.get(), certificate))
        return *verdict;
    DWORD error = policyError(chain.get(), host);
    // Wine's policy does not let an unknown revocation status pass, and reports it before
    // the other checks: these are then made on a chain built without asking about
    // revocation, whose answer (not revoked, or unknown) is known from the first.
    if (static_cast<HRESULT>(error) == CERT_E_REVOCATION_FAILURE) {
        chain = chainOf(certificate, false);
        if (!chain)
            return {CertificateProblem::other, codeText(GetLastError())};
        error = policyError(chain.get(), host);
    }
    if (error == 0)
        return {};
    return {problemOf(error, certificate), codeText(error)};
}

} // namespace platform
