#pragma once

// A private public-key infrastructure made at test time in the temporary home:
// a certificate authority and a server certificate it signed for 127.0.0.1,
// ::1 and localhost. Made once per process with the openssl command.

#include <filesystem>

namespace qf::test {

struct CertificateFiles {
    std::filesystem::path caCertificate;      // PEM
    std::filesystem::path serverCertificate;  // PEM, signed by the CA above
    std::filesystem::path serverKey;          // PEM
};

class TestPKI {
public:
    // The test authority and its server certificate.
    static const CertificateFiles& trusted();
    // A second, unrelated authority and its server certificate; no test trusts it.
    static const CertificateFiles& untrusted();

    // Points QUILLFRAME_CA_FILE at the trusted authority's certificate, so that
    // URL sessions accept trusted() servers (besides the system's authorities).
    static void trustTestAuthority();
    // Clears QUILLFRAME_CA_FILE.
    static void forgetTestAuthority();
};

// Sets QUILLFRAME_CA_FILE for the lifetime of the object, then clears it.
class ScopedTestAuthority {
public:
    ScopedTestAuthority() { TestPKI::trustTestAuthority(); }
    ~ScopedTestAuthority() { TestPKI::forgetTestAuthority(); }
    ScopedTestAuthority(const ScopedTestAuthority&) = delete;
    ScopedTestAuthority& operator=(const ScopedTestAuthority&) = delete;
};

}  // namespace qf::test
