#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace tsd::test {

// A real HTTP server on 127.0.0.1 (any free port), run on a thread of its own so that
// synchronous clients on the test's thread get answers too. Handlers answer paths (they
// run on the server's thread); every request path is logged in arrival order.
class LoopbackServer {
  public:
    struct Reply {
        unsigned status = 200;
        std::string body;
        std::string contentType = "application/octet-stream";

        // How the body goes out: at once; `announced` bytes promised and the body sent, then
        // the connection held silent (Stall) or closed (Cut); or `trickleBytes` at a time
        // every `trickleEvery` (Trickle: its true length announced, or none when `chunked`).
        enum class Delivery { Whole, Stall, Cut, Trickle } delivery = Delivery::Whole;
        std::size_t announced = 0;
        std::size_t trickleBytes = 1;
        std::chrono::milliseconds trickleEvery{100};
        bool chunked = false;
        // Further response headers, by name (a Content-Encoding leaves the body as it is).
        std::map<std::string, std::string> headers = {};
    };
    using Handler = std::function<Reply(const std::string& path)>;

    // With a certificate and key (PEM files), the server speaks HTTPS.
    LoopbackServer(const std::string& certFile = {}, const std::string& keyFile = {});
    ~LoopbackServer();

    void serve(const std::string& path, Reply reply);
    void serve(const std::string& path, Handler handler);
    // The path answers headers announcing `announced` bytes, sends `body`, then stalls
    // (holds the connection open without sending) when `stall`, or closes.
    void serveTruncated(const std::string& path, std::string body, std::size_t announced,
                        bool stall);
    // The path sends `body` `bytes` at a time, one piece every `every`.
    void serveTrickle(const std::string& path, std::string body, std::size_t bytes,
                      std::chrono::milliseconds every);

    std::string url(const std::string& path) const;
    std::vector<std::string> log() const;
    unsigned port() const { return port_; }

  private:
    static void onRequest(SoupServer*, SoupServerMessage*, const char*, GHashTable*, void*);
    struct Unref {
        void operator()(SoupServer* s) const;
    };
    Handler find(const std::string& path);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::unique_ptr<SoupServer, Unref> server_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> log_;
    unsigned port_ = 0;
    bool https_ = false;
};

}  // namespace tsd::test
