#pragma once

#include <string>

#include "toolkit/HttpOptions.h"

namespace tsd {

struct HttpResponse {
    unsigned status = 0;
    std::string body;
};

// The synchronous GET: blocks the calling thread until the request ends.
class HttpClient {
  public:
    // Raises NetworkException when no HTTP answer arrives (no connection, time-out,
    // certificate refused, malformed address). Any status is an answer.
    static HttpResponse get(const std::string& url, const HttpOptions& options = {});
};

}  // namespace tsd
