#include "toolkit/HttpClient.h"

#include <libsoup/soup.h>

#include "toolkit/HttpSession.h"
#include "toolkit/RuntimeException.h"

namespace tsd {

HttpResponse HttpClient::get(const std::string& url, const HttpOptions& options) {
    HttpSession session(options);
    auto msg = session.newGet(url);
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read(session.get(), msg.get(), nullptr, &error);
    if (!bytes) {
        std::string message = error ? error->message : "The request failed.";
        int code = error ? error->code : 0;
        g_clear_error(&error);
        throw NetworkException(message, code);
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    HttpResponse response{soup_message_get_status(msg.get()), std::string(data ? data : "", size)};
    g_bytes_unref(bytes);
    return response;
}

}  // namespace tsd
