/*
 * Builds a throwaway certificate authority and a server certificate it signs, under the pki folder
 * of TempHome::path(), by running the openssl command through the shell. Each authority is made on
 * its first use and reused for the rest of the process. Steps run in a fixed order: the
 * self-signed CA, then the server key and request, then the signing with an extension file.
 * trustTestAuthority exposes the trusted CA through an environment variable.
 */
#include "support/loopback/test_pki.h"

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/temp_home.h"

namespace qf::test {
namespace {

// Joins pieces (built by appending: GCC 12 misreports chains of operator+ at -O3).
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (const auto piece : pieces) out.append(piece);
    return out;
}

// Single quotes pass a path containing spaces to the shell as one word.
std::string quoted(const std::filesystem::path& path) { return join({"'", path.native(), "'"}); }

void run(const std::string& command) {
    // Output is discarded; any non-zero exit status throws with the command text.
    const std::string line = join({command, " >/dev/null 2>&1"});
    if (std::system(line.c_str()) != 0) {
        throw std::runtime_error("test PKI: command failed: " + command);
    }
}

// Makes <name>-ca.pem and a server certificate signed by it in the home's pki folder.
CertificateFiles makeAuthority(const std::string& name) {
    const auto dir = TempHome::path() / "pki";
    std::filesystem::create_directories(dir);
    CertificateFiles files{dir / join({name, "-ca.pem"}), dir / join({name, "-server.pem"}),
                           dir / join({name, "-server.key"})};
    const auto caKey = dir / join({name, "-ca.key"});
    const auto csr = dir / join({name, "-server.csr"});
    const auto extensions = dir / join({name, "-server.ext"});
    {
        // The inner scope closes the stream, flushing the extension file before openssl reads it.
        std::ofstream ext(extensions);
        ext << "basicConstraints=critical,CA:FALSE\n"
               "keyUsage=critical,digitalSignature,keyEncipherment\n"
               "extendedKeyUsage=serverAuth\n"
               "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n";
    }
    // P-256 keys, and -nodes leaves them unencrypted so openssl asks for no passphrase.
    const std::string_view ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run(join({"openssl req -x509 -sha256 -days 2", ec, " -keyout ", quoted(caKey), " -out ",
              quoted(files.caCertificate), " -subj '/CN=Quillframe Test ", name,
              " CA' -addext basicConstraints=critical,CA:TRUE",
              " -addext keyUsage=critical,keyCertSign,cRLSign"}));
    run(join({"openssl req -new -sha256", ec, " -keyout ", quoted(files.serverKey), " -out ", quoted(csr),
              " -subj /CN=localhost"}));
    // -CAcreateserial writes a serial file beside the CA certificate.
    run(join({"openssl x509 -req -sha256 -days 2 -in ", quoted(csr), " -CA ", quoted(files.caCertificate),
              " -CAkey ", quoted(caKey), " -CAcreateserial -out ", quoted(files.serverCertificate),
              " -extfile ", quoted(extensions)}));
    return files;
}

}  // namespace

const CertificateFiles& TestPKI::trusted() {
    // A function-local static initializes once, even across threads. If makeAuthority throws, the
    // next call tries again.
    static const CertificateFiles files = makeAuthority("trusted");
    return files;
}

const CertificateFiles& TestPKI::untrusted() {
    static const CertificateFiles files = makeAuthority("stranger");
    return files;
}

// The last argument 1 overwrites any value already set.
void TestPKI::trustTestAuthority() { ::setenv("QUILLFRAME_CA_FILE", trusted().caCertificate.c_str(), 1); }

void TestPKI::forgetTestAuthority() { ::unsetenv("QUILLFRAME_CA_FILE"); }

}  // namespace qf::test
