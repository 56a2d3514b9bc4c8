#pragma once

#include <cstdint>
#include <string>

#include "toolkit/HttpOptions.h"

namespace tsd {

struct HttpResponse {
    unsigned status = 0;
    std::string body;
};

// The synchronous GET: blocks the calling thread until the request ends, which is within
// the options' deadline whatever the server does.
class HttpClient {
  public:
    // A feed or a catalogue is a few kilobytes; nothing larger is held in memory.
    static constexpr std::uint64_t kMaxBodyBytes = 4u << 20;

    // Raises NetworkException when no complete HTTP answer arrives in time (no connection,
    // time-out, deadline passed, certificate refused, malformed address, body cut short or
    // larger than allowed). Any status is an answer.
    static HttpResponse get(const std::string& url, const HttpOptions& options = {});
};

}  // namespace tsd
