#pragma once

#include <string>

namespace tsd {

// Settings of one HTTP request. Certificates are always validated; tests that serve
// HTTPS on loopback name their own certificate authority in `trustedCaFile`.
struct HttpOptions {
    // Seconds without any progress (connecting, waiting, reading) before the request
    // fails. Never unbounded.
    unsigned timeoutSeconds = 15;
    bool followRedirects = true;
    std::string trustedCaFile;  // empty: the system's certificate authorities
};

}  // namespace tsd
