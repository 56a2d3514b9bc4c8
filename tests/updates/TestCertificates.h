#pragma once

#include <filesystem>

#include "support/TempDir.h"

namespace tsd::test {

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made fresh
// with openssl in a temporary folder. Trusting `caFile` makes the server's certificate
// valid; without it the server is untrusted.
class TestCertificates {
  public:
    TestCertificates();
    // One set for the whole test program, made on first use.
    static const TestCertificates& shared();

    std::filesystem::path caFile() const { return dir_ / "ca.pem"; }
    std::filesystem::path certFile() const { return dir_ / "server.pem"; }
    std::filesystem::path keyFile() const { return dir_ / "server.key"; }

  private:
    TempDir dir_;
};

}  // namespace tsd::test
