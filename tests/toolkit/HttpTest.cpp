#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "toolkit/HttpClient.h"
#include "toolkit/HttpDownload.h"
#include "toolkit/RuntimeException.h"

using namespace tsd;
using test::LoopbackServer;

namespace {
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records what a download reports.
struct Outcome {
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::optional<unsigned> status;
    std::optional<std::string> error;
    bool ended() const { return status || error; }

    HttpDownload::Events events() {
        return {[this](std::int64_t r, std::int64_t t) { progress.emplace_back(r, t); },
                [this](unsigned s) { status = s; },
                [this](const std::string& m, int) { error = m; }};
    }
};
}  // namespace

TEST(HttpClient, AnswersStatusAndBody) {
    LoopbackServer server;
    server.serve("/releases.json", LoopbackServer::Reply{200, "[1,2]", "application/json"});
    auto ok = HttpClient::get(server.url("/releases.json"));
    EXPECT_EQ(ok.status, 200u);
    EXPECT_EQ(ok.body, "[1,2]");
    auto missing = HttpClient::get(server.url("/nothing"));
    EXPECT_EQ(missing.status, 404u);
}

TEST(HttpClient, NetworkFailuresRaiseNetworkException) {
    unsigned closedPort;
    {
        LoopbackServer gone;
        closedPort = gone.port();
    }
    EXPECT_THROW(HttpClient::get("http://127.0.0.1:" + std::to_string(closedPort) + "/x"),
                 NetworkException);
    EXPECT_THROW(HttpClient::get("not an address"), NetworkException);

    // A server that announces a body and then says nothing more ends with a time-out.
    LoopbackServer stalled;
    stalled.serveTruncated("/slow", "abc", 100, /*stall=*/true);
    HttpOptions quick;
    quick.timeoutSeconds = 1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(HttpClient::get(stalled.url("/slow"), quick), NetworkException);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(HttpDownload, WritesTheBodyWithProgressAndStatus) {
    test::TempDir dir;
    LoopbackServer server;
    const std::string body(300 * 1024, 'z');
    server.serve("/a.zip", LoopbackServer::Reply{200, body});
    server.serve("/gone.zip", LoopbackServer::Reply{404, "no"});

    Outcome ok;
    HttpDownload download;
    download.setEvents(ok.events());
    download.start(server.url("/a.zip"), dir / "a.part");
    ASSERT_TRUE(test::runLoopUntil([&] { return ok.ended(); }));
    EXPECT_EQ(ok.status, 200u);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(readFile(dir / "a.part"), body);
    ASSERT_FALSE(ok.progress.empty());
    EXPECT_EQ(ok.progress.back().first, 300 * 1024);
    EXPECT_EQ(ok.progress.back().second, 300 * 1024);

    // Any status is an answer: the caller decides what a 404 means.
    Outcome missing;
    download.setEvents(missing.events());
    download.start(server.url("/gone.zip"), dir / "gone.part");
    ASSERT_TRUE(test::runLoopUntil([&] { return missing.ended(); }));
    EXPECT_EQ(missing.status, 404u);
}

TEST(HttpDownload, IncompleteAnswersFail) {
    test::TempDir dir;
    LoopbackServer server;
    server.serveTruncated("/cut.zip", std::string(1000, 'x'), 5000, /*stall=*/false);
    server.serveTruncated("/stalled.zip", std::string(1000, 'x'), 5000, /*stall=*/true);

    Outcome cut;
    HttpDownload first;
    first.setEvents(cut.events());
    first.start(server.url("/cut.zip"), dir / "cut.part");
    ASSERT_TRUE(test::runLoopUntil([&] { return cut.ended(); }));
    EXPECT_TRUE(cut.error) << "a body cut short must never count as complete";
    EXPECT_FALSE(cut.status);

    // The time-out counts seconds without progress.
    Outcome stalled;
    HttpOptions quick;
    quick.timeoutSeconds = 1;
    HttpDownload second(quick);
    second.setEvents(stalled.events());
    second.start(server.url("/stalled.zip"), dir / "stalled.part");
    ASSERT_TRUE(test::runLoopUntil([&] { return stalled.ended(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(stalled.error);
}

TEST(HttpDownload, NothingIsReportedAfterCancelOrDestruction) {
    test::TempDir dir;
    LoopbackServer server;
    server.serveTruncated("/stalled.zip", std::string(10, 'x'), 5000, /*stall=*/true);
    server.serve("/a.zip", LoopbackServer::Reply{200, "data"});

    Outcome cancelled;
    HttpDownload download;
    download.setEvents(cancelled.events());
    download.start(server.url("/stalled.zip"), dir / "s.part");
    download.cancel();  // before any event
    EXPECT_FALSE(download.running());

    Outcome destroyed;
    {
        HttpDownload shortLived;
        shortLived.setEvents(destroyed.events());
        shortLived.start(server.url("/a.zip"), dir / "a.part");
    }
    test::runLoopFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(cancelled.ended());
    EXPECT_TRUE(cancelled.progress.empty());
    EXPECT_FALSE(destroyed.ended());
}

TEST(HttpDownload, AHandlerMayDestroyItsDownload) {
    test::TempDir dir;
    LoopbackServer server;
    server.serve("/a.zip", LoopbackServer::Reply{200, std::string(200 * 1024, 'q')});
    auto download = std::make_unique<HttpDownload>();
    int progressCalls = 0;
    download->setEvents({[&](std::int64_t, std::int64_t) {
                             ++progressCalls;
                             download.reset();
                         },
                         nullptr, nullptr});
    download->start(server.url("/a.zip"), dir / "a.part");
    test::runLoopUntil([&] { return !download; });
    test::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(progressCalls, 1);
}
