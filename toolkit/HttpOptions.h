#pragma once

#include <cstdint>
#include <string>

namespace tsd {

// Settings of one HTTP request. Certificates are always validated; tests that serve
// HTTPS on loopback name their own certificate authority in `trustedCaFile`.
struct HttpOptions {
    // Seconds without any progress (connecting, waiting, reading) before the request
    // fails. Never unbounded.
    unsigned timeoutSeconds = 15;
    // Synchronous requests only: the whole request, body included, ends within this many
    // seconds however slowly the server trickles. The update check and the catalogue both
    // block the UI thread at start-up, so this stays short (0 means the default).
    unsigned deadlineSeconds = 6;
    // The largest body accepted; a longer one fails the request. A synchronous request
    // is further bounded by HttpClient::kMaxBodyBytes, as it holds the body in memory.
    std::uint64_t maxBodyBytes = std::uint64_t(1) << 30;
    bool followRedirects = true;
    std::string trustedCaFile;  // empty: the system's certificate authorities
};

}  // namespace tsd
