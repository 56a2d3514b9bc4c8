#pragma once

#include <memory>

#include "toolkit/HttpOptions.h"

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

namespace tsd {

// Owns a libsoup session configured from HttpOptions; shared by the synchronous client
// and the file download.
class HttpSession {
  public:
    explicit HttpSession(const HttpOptions& options);
    SoupSession* get() const { return session_.get(); }
    // A new GET message for `url`, or throws NetworkException for a malformed address.
    std::unique_ptr<SoupMessage, void (*)(void*)> newGet(const std::string& url) const;

  private:
    struct Unref {
        void operator()(SoupSession* s) const;
    };
    std::unique_ptr<SoupSession, Unref> session_;
    HttpOptions options_;
};

}  // namespace tsd
