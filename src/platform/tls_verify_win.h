#pragma once
// The check of a server's certificate against Windows' own certificate store, as every other
// program on the machine gets it: chain to a trusted root, usable for a server, issued for the
// host name, in its validity, not revoked. Schannel is asked not to check by itself (under
// Wine it never does), so this is the only check, and the same on both systems.

#include "platform/certificate_problem.h"

#include <string>
#include <string_view>

#include <windows.h>
#include <wincrypt.h>

namespace platform {

struct CertificateVerdict {
    CertificateProblem problem = CertificateProblem::none; // none: trusted
    std::string detail;                                    // the system's error code, for the log
};

// Checks certificate (with the other certificates the server sent in its store) for host,
// a name or an IP literal without brackets. A revocation server that cannot be reached does
// not fail the check; a certificate reported revoked does. May wait for that server, at most
// a few seconds.
CertificateVerdict verifyServerCertificate(PCCERT_CONTEXT certificate, std::string_view host);

} // namespace platform
