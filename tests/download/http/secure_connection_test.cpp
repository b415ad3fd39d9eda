/*
 * Checks that handshakeFailureText turns a platform TlsFailure into the user-facing message. A
 * TlsFailure holds a failure kind, a certificate problem and the TLS library's own text. A
 * rejected certificate gives a fixed Chinese sentence for each problem, followed by the library's
 * text in parentheses. A refused handshake or a cut connection gives its own fixed prefix, a
 * full-width colon and the library's text, with the problem set to none.
 */
#include "download/http/secure_connection.h"

#include <gtest/gtest.h>

namespace {

using platform::CertificateProblem;
using platform::TlsFailureKind;

TEST(HandshakeFailureText, NamesTheReasonInTheProgramsWordsAndTheLibrarys) {
    // Each case pairs one failure with the exact expected message, so any wording change must be
    // made here too.
    struct Case {
        platform::TlsFailure failure;
        const char* text;
    } cases[] = {
        {{TlsFailureKind::certificateRejected, CertificateProblem::expired,
          "certificate has expired"},
         "服务器证书验证失败：证书已过期 (certificate has expired)"},
        {{TlsFailureKind::certificateRejected, CertificateProblem::notYetValid, "x"},
         "服务器证书验证失败：证书尚未生效 (x)"                   },
        {{TlsFailureKind::certificateRejected, CertificateProblem::nameMismatch, "x"},
         "服务器证书验证失败：证书与主机名不符 (x)"             },
        {{TlsFailureKind::certificateRejected, CertificateProblem::untrusted, "x"},
         "服务器证书验证失败：证书的颁发机构不受信任 (x)"    },
        {{TlsFailureKind::certificateRejected, CertificateProblem::revoked, "x"},
         "服务器证书验证失败：证书已被吊销 (x)"                   },
        {{TlsFailureKind::certificateRejected, CertificateProblem::other, "x"},
         "服务器证书验证失败：证书无效 (x)"                         },
        {{TlsFailureKind::handshakeRefused, CertificateProblem::none, "wrong version number"},
         "服务器拒绝了加密连接：wrong version number"                  },
        {{TlsFailureKind::connectionCut, CertificateProblem::none, "connection closed"},
         "建立加密连接时连接中断：connection closed"                  },
    };
    // The six certificateRejected cases cover every CertificateProblem except none; "other" falls
    // back to a general "certificate invalid" phrase.
    for (const Case& c : cases) {
        // Labels each failing expectation with its expected message, so it is clear which case
        // broke.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(http::handshakeFailureText(c.failure), c.text);
    }
}

} // namespace
