#include "updates/TestCertificates.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tsd::test {

namespace {
void run(const std::string& command) {
    // Output is discarded; only a nonzero exit status is reported.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + command);
    }
}
}  // namespace

const TestCertificates& TestCertificates::shared() {
    // A function-local static, built once on the first call.
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates() {
    const std::string d = dir_.path().string();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509" + ec + " -keyout '" + d + "/ca.key' -out '" + d +
        "/ca.pem' -days 2 -subj '/CN=Loopback Test CA'"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
    run("openssl req" + ec + " -keyout '" + d + "/server.key' -out '" + d +
        "/server.csr' -subj '/CN=127.0.0.1'");
    std::ofstream(dir_ / "server.ext") << "subjectAltName=IP:127.0.0.1\n"
                                          "basicConstraints=CA:FALSE\n"
                                          "extendedKeyUsage=serverAuth\n";
    run("openssl x509 -req -in '" + d + "/server.csr' -CA '" + d + "/ca.pem' -CAkey '" + d +
        "/ca.key' -CAcreateserial -out '" + d + "/server.pem' -days 2 -extfile '" + d +
        "/server.ext'");
}

}  // namespace tsd::test
