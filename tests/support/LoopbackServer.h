#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;

namespace tsd::test {

// A real HTTP server on 127.0.0.1 (any free port), run by the test's own main loop.
// Handlers answer paths; every request path is logged in arrival order.
class LoopbackServer {
public:
    struct Reply {
        unsigned status = 200;
        std::string body;
        std::string contentType = "application/octet-stream";
    };
    using Handler = std::function<Reply(const std::string& path)>;

    // With a certificate and key (PEM files), the server speaks HTTPS.
    LoopbackServer(const std::string& certFile = {}, const std::string& keyFile = {});
    ~LoopbackServer();

    void serve(const std::string& path, Reply reply);
    void serve(const std::string& path, Handler handler);
    // The path answers headers announcing `announced` bytes, sends `sent` of them, then
    // stalls (holds the connection open without sending) when `stall`, or closes.
    void serveTruncated(const std::string& path, std::string body, std::size_t announced,
                        bool stall);

    std::string url(const std::string& path) const;
    const std::vector<std::string>& log() const { return log_; }
    unsigned port() const { return port_; }

private:
    static void onRequest(SoupServer*, SoupServerMessage*, const char*, GHashTable*, void*);
    struct Unref {
        void operator()(SoupServer* s) const;
    };
    std::unique_ptr<SoupServer, Unref> server_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> log_;
    unsigned port_ = 0;
    bool https_ = false;
};

}  // namespace tsd::test
