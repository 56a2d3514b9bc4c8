#include "support/LoopbackServer.h"

#include <libsoup/soup.h>

#include <stdexcept>

namespace tsd::test {

void LoopbackServer::Unref::operator()(SoupServer* s) const {
    soup_server_disconnect(s);
    g_object_unref(s);
}

LoopbackServer::LoopbackServer(const std::string& certFile, const std::string& keyFile) {
    GError* error = nullptr;
    GTlsCertificate* cert = nullptr;
    if (!certFile.empty()) {
        cert = g_tls_certificate_new_from_files(certFile.c_str(), keyFile.c_str(), &error);
        if (!cert) {
            std::string message = error->message;
            g_clear_error(&error);
            throw std::runtime_error(message);
        }
        https_ = true;
    }
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // The server's sockets belong to the context that is thread-default when it listens.
    g_main_context_push_thread_default(context_);
    server_.reset(soup_server_new("tls-certificate", cert, nullptr));
    if (cert)
        g_object_unref(cert);
    soup_server_add_handler(server_.get(), nullptr, &LoopbackServer::onRequest, this, nullptr);
    GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", 0);
    const auto options =
        https_ ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0);
    const bool listening = soup_server_listen(server_.get(), address, options, &error);
    g_object_unref(address);
    g_main_context_pop_thread_default(context_);
    if (!listening) {
        std::string message = error->message;
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    GSList* uris = soup_server_get_uris(server_.get());
    port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

LoopbackServer::~LoopbackServer() {
    // Stop the loop from inside its own context, then tear the server down there too.
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_context_push_thread_default(context_);
    server_.reset();
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

std::vector<std::string> LoopbackServer::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

LoopbackServer::Handler LoopbackServer::find(const std::string& path) {
    std::lock_guard lock(mutex_);
    log_.push_back(path);
    auto it = handlers_.find(path);
    return it == handlers_.end() ? Handler() : it->second;
}

void LoopbackServer::serve(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    handlers_[path] = [reply](const std::string&) { return reply; };
}

void LoopbackServer::serve(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

void LoopbackServer::serveTruncated(const std::string& path, std::string body,
                                    std::size_t announced, bool stall) {
    // Marked by a special status that onRequest recognises.
    std::lock_guard lock(mutex_);
    handlers_[path] = [body, announced, stall](const std::string&) {
        Reply reply;
        reply.status = stall ? 1 : 2;
        reply.body = body;
        reply.contentType = std::to_string(announced);
        return reply;
    };
}

std::string LoopbackServer::url(const std::string& path) const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                               void* self) {
    auto* server = static_cast<LoopbackServer*>(self);
    Handler handler = server->find(path);
    if (!handler) {
        soup_server_message_set_status(msg, 404, nullptr);
        soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, "not found", 9);
        return;
    }
    Reply reply = handler(path);
    if (reply.status == 1 || reply.status == 2) {
        const bool stall = reply.status == 1;
        soup_server_message_set_status(msg, 200, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
        soup_message_headers_set_content_length(headers, std::stoll(reply.contentType));
        soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
        SoupMessageBody* body = soup_server_message_get_response_body(msg);
        soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
        if (!stall) {
            // Cut the connection once the partial body has gone out.
            g_object_ref(msg);
            GSource* later = g_timeout_source_new(200);
            g_source_set_callback(
                later,
                [](gpointer data) -> gboolean {
                    auto* m = static_cast<SoupServerMessage*>(data);
                    if (GIOStream* stream = soup_server_message_steal_connection(m)) {
                        g_io_stream_close(stream, nullptr, nullptr);
                        g_object_unref(stream);
                    }
                    g_object_unref(m);
                    return G_SOURCE_REMOVE;
                },
                msg, nullptr);
            g_source_attach(later, g_main_context_get_thread_default());
            g_source_unref(later);
        }
        return;
    }
    soup_server_message_set_status(msg, reply.status, nullptr);
    soup_server_message_set_response(msg, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
}

}  // namespace tsd::test
