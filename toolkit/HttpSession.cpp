/*
 * Builds the libsoup session and GET messages that HttpClient and HttpDownload share, applying the
 * timeout, extra certificate authority and redirect settings from HttpOptions.
 */
#include "toolkit/HttpSession.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "toolkit/RuntimeException.h"

namespace tsd {

void HttpSession::Unref::operator()(SoupSession* s) const {
    g_object_unref(s);
}

HttpSession::HttpSession(const HttpOptions& options) : options_(options) {
    // A zero timeout becomes 15 seconds, used for both the per-operation and the idle time-out.
    const unsigned timeout = options.timeoutSeconds == 0 ? 15 : options.timeoutSeconds;
    session_.reset(soup_session_new_with_options("timeout", timeout, "idle-timeout", timeout,
                                                 "user-agent", "TessaronSuiteDocs", nullptr));
    if (!options.trustedCaFile.empty()) {
        GError* error = nullptr;
        // A named certificate file replaces the session's certificate database; a file that cannot
        // be read fails construction.
        GTlsDatabase* db = g_tls_file_database_new(options.trustedCaFile.c_str(), &error);
        if (!db) {
            std::string message = error ? error->message : "Cannot read the certificate file.";
            g_clear_error(&error);
            throw NetworkException(message);
        }
        soup_session_set_tls_database(session_.get(), db);
        g_object_unref(db);
    }
}

std::unique_ptr<SoupMessage, void (*)(void*)> HttpSession::newGet(const std::string& url) const {
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    if (!msg)
        throw NetworkException("Invalid address: " + url);
    // Without this flag, libsoup follows redirects itself.
    if (!options_.followRedirects)
        soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    return {msg, g_object_unref};
}

}  // namespace tsd
