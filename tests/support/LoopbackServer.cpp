#include "support/LoopbackServer.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <stdexcept>

namespace tsd::test {

// Disconnecting first closes the listening sockets before the last reference goes.
void LoopbackServer::Unref::operator()(SoupServer* s) const {
    soup_server_disconnect(s);
    g_object_unref(s);
}

LoopbackServer::LoopbackServer(const std::string& certFile, const std::string& keyFile) {
    GError* error = nullptr;
    GTlsCertificate* cert = nullptr;
    if (!certFile.empty()) {
        // On failure the error's message becomes the exception text.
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
    // The server keeps its own reference to the certificate, so ours is dropped once it is set.
    server_.reset(soup_server_new("tls-certificate", cert, nullptr));
    if (cert)
        g_object_unref(cert);
    soup_server_add_handler(server_.get(), nullptr, &LoopbackServer::onRequest, this, nullptr);
    // Port 0 asks the system for any free port; the one chosen is read back from the server's URIs
    // below.
    GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", 0);
    const auto options =
        https_ ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0);
    const bool listening = soup_server_listen(server_.get(), address, options, &error);
    g_object_unref(address);
    // Popped before the failure check, so the caller's thread-default context is restored on both
    // paths.
    g_main_context_pop_thread_default(context_);
    if (!listening) {
        std::string message = error->message;
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    GSList* uris = soup_server_get_uris(server_.get());
    // The first URI's port is what url() and port() report afterwards.
    port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // The loop thread makes context_ its thread-default, so sources that onRequest attaches with
    // g_main_context_get_thread_default run in this loop.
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
    // With the loop stopped and the thread joined, this thread takes context_ as thread-default to
    // drop the server and then dispatch whatever is already ready, until nothing is left.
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
    // A copy is returned, so the caller reads it without holding the lock.
    return log_;
}

LoopbackServer::Handler LoopbackServer::find(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Logged before the lookup, so requests that end in 404 still show in log().
    log_.push_back(path);
    auto it = handlers_.find(path);
    // A copy is returned so onRequest calls it after the lock is released; a handler may therefore
    // call serve itself.
    return it == handlers_.end() ? Handler() : it->second;
}

void LoopbackServer::serve(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    // The reply is captured by value, so every request to the path gets the same answer.
    handlers_[path] = [reply](const std::string&) { return reply; };
}

void LoopbackServer::serve(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier handler or reply for the same path.
    handlers_[path] = std::move(handler);
}

void LoopbackServer::serveTruncated(const std::string& path, std::string body,
                                    std::size_t announced, bool stall) {
    Reply reply;
    reply.body = std::move(body);
    reply.delivery = stall ? Reply::Delivery::Stall : Reply::Delivery::Cut;
    reply.announced = announced;
    serve(path, std::move(reply));
}

void LoopbackServer::serveTrickle(const std::string& path, std::string body, std::size_t bytes,
                                  std::chrono::milliseconds every) {
    Reply reply;
    reply.body = std::move(body);
    reply.delivery = Reply::Delivery::Trickle;
    reply.trickleBytes = bytes;
    reply.trickleEvery = every;
    serve(path, std::move(reply));
}

namespace {
// Feeds a paused message its body piece by piece from the server's own context, until the
// body is complete or the client has gone.
struct Trickle {
    SoupServerMessage* msg;
    std::string body;
    std::size_t sent = 0;
    // Bytes appended per tick.
    std::size_t step;
    // Set by the message's "finished" signal; the next tick then stops without touching the
    // message.
    bool finished = false;

    static gboolean tick(gpointer data) {
        auto* t = static_cast<Trickle*>(data);
        if (t->finished)
            return G_SOURCE_REMOVE;
        SoupMessageBody* out = soup_server_message_get_response_body(t->msg);
        // Takes the smaller of step and what is left: a 10-byte body with step 4 goes out as 4, 4
        // and 2.
        const std::size_t n = std::min(t->step, t->body.size() - t->sent);
        soup_message_body_append(out, SOUP_MEMORY_COPY, t->body.data() + t->sent, n);
        t->sent += n;
        // The body is completed only with its last piece, so the response stays open between
        // ticks.
        if (t->sent == t->body.size())
            soup_message_body_complete(out);
        soup_server_message_unpause(t->msg);
        return t->sent == t->body.size() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }
    static void release(gpointer data) {
        auto* t = static_cast<Trickle*>(data);
        // Runs when the source is destroyed: the "finished" handler is disconnected before the
        // Trickle is freed, and the reference taken when it was made is dropped.
        g_signal_handlers_disconnect_by_data(t->msg, t);
        g_object_unref(t->msg);
        delete t;
    }
};
}  // namespace

std::string LoopbackServer::url(const std::string& path) const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                               void* self) {
    auto* server = static_cast<LoopbackServer*>(self);
    Handler handler = server->find(path);
    if (!handler) {
        // An unknown path gets status 404 with the 9-byte body "not found".
        soup_server_message_set_status(msg, 404, nullptr);
        soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, "not found", 9);
        return;
    }
    // The handler runs on the server thread without the mutex held.
    Reply reply = handler(path);
    using Delivery = Reply::Delivery;
    // Content-Type, and on the paused paths Content-Length, set further down replace a same-named
    // entry given here.
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), name.c_str(),
                                     value.c_str());
    if (reply.delivery == Delivery::Trickle) {
        soup_server_message_set_status(msg, reply.status, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
        if (reply.chunked) {
            soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        } else {
            soup_message_headers_set_content_length(headers, reply.body.size());
        }
        soup_message_headers_set_content_type(headers, reply.contentType.c_str(), nullptr);
        auto* trickle = new Trickle{msg, std::move(reply.body), 0, reply.trickleBytes};
        // Keeps the message alive for the Trickle until release unrefs it.
        g_object_ref(msg);
        g_signal_connect_swapped(msg, "finished",
                                 G_CALLBACK(+[](Trickle* t) { t->finished = true; }), trickle);
        // Pausing holds the response until the first tick has appended a piece.
        soup_server_message_pause(msg);
        GSource* source = g_timeout_source_new(static_cast<guint>(reply.trickleEvery.count()));
        g_source_set_callback(source, &Trickle::tick, trickle, &Trickle::release);
        g_source_attach(source, g_main_context_get_thread_default());
        g_source_unref(source);
        return;
    }
    if (reply.delivery == Delivery::Stall || reply.delivery == Delivery::Cut) {
        const bool stall = reply.delivery == Delivery::Stall;
        soup_server_message_set_status(msg, reply.status, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
        // The announced length exceeds the appended body and the body is never completed, so the
        // client waits for bytes that do not come.
        soup_message_headers_set_content_length(headers, reply.announced);
        soup_message_headers_set_content_type(headers, reply.contentType.c_str(), nullptr);
        SoupMessageBody* body = soup_server_message_get_response_body(msg);
        soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
        if (!stall) {
            // Cut the connection once the partial body has gone out.
            g_object_ref(msg);
            // The 200 ms delay leaves time for the partial body to be written before the
            // connection is taken.
            GSource* later = g_timeout_source_new(200);
            g_source_set_callback(
                later,
                [](gpointer data) -> gboolean {
                    auto* m = static_cast<SoupServerMessage*>(data);
                    // Stealing takes the stream away from libsoup, so closing it drops the
                    // connection mid-body; nothing is closed if no stream is returned.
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
    // Whole delivery: status, type and body are all set in one response.
    soup_server_message_set_status(msg, reply.status, nullptr);
    soup_server_message_set_response(msg, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
}

}  // namespace tsd::test
