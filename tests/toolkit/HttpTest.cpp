/*
 * Tests HttpClient's blocking GET and HttpDownload's download to a file against a LoopbackServer
 * on this machine. A download reports through callbacks that an Outcome records, and each test
 * runs the main loop until the Outcome has ended or a time limit passes. The cases cover statuses,
 * deadlines and time-outs, body-size caps, gzip bodies written decoded, silence after cancel or
 * destruction, a handler destroying its own download, and failures that name their cause, close
 * the file first and refuse a name that already exists.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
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
    // Binary mode and rdbuf() copy the bytes as they are, so a mismatch shows any byte the
    // download changed.
    s << in.rdbuf();
    return s.str();
}

// Records what a download reports.
struct Outcome {
    // Each progress report as its received and total byte counts, in the order they came.
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::optional<unsigned> status;
    std::optional<std::string> error;
    int errorNumber = 0;
    // A status and an error are the two reports that end a download; either ends the wait.
    bool ended() const { return status || error; }

    // The callbacks capture this, so the Outcome must outlive every report of the download it is
    // given to.
    HttpDownload::Events events() {
        return {[this](std::int64_t r, std::int64_t t) { progress.emplace_back(r, t); },
                [this](unsigned s) { status = s; },
                [this](const std::string& m, int n) {
                    error = m;
                    errorNumber = n;
                }};
    }
};

// Whether this process still holds `file` open (also after it has been unlinked).
bool heldOpen(const std::filesystem::path& file) {
    // Each entry is a link to a file the process has open; Linux appends " (deleted)" to the
    // target once the file has been unlinked, so both spellings count.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // An entry that cannot be read gives an empty target, which matches no file.
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (target == file.string() || target == file.string() + " (deleted)")
            return true;
    }
    return false;
}

// Lets no file of this process grow past `bytes` while it lives; a write beyond fails
// with EFBIG, as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Without this, a write past the limit raises SIGXFSZ, whose default action ends the
        // process; ignored, the write fails with EFBIG instead.
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered; the hard limit is left as it was, so the destructor can
        // raise the soft one again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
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
        // The server is destroyed when the block ends, so a request to its port afterwards cannot
        // connect.
        closedPort = gone.port();
    }
    EXPECT_THROW(HttpClient::get("http://127.0.0.1:" + std::to_string(closedPort) + "/x"),
                 NetworkException);
    EXPECT_THROW(HttpClient::get("not an address"), NetworkException);
}

// A synchronous GET blocks its caller: whatever the server does, it ends by the deadline
// and never holds more than its cap in memory.
TEST(HttpClient, EndsByItsDeadlineAndRefusesOversizedBodies) {
    using Reply = LoopbackServer::Reply;
    using Delivery = Reply::Delivery;
    using namespace std::chrono_literals;
    LoopbackServer server;
    // One byte more than the client accepts.
    const std::string big(HttpClient::kMaxBodyBytes + 1, 'b');
    Reply stalled{200, "[1,", "application/json", Delivery::Stall, 100};
    Reply trickling{200, std::string(2000, 't'), "application/json", Delivery::Trickle};
    trickling.trickleBytes = 10;  // 10 bytes every 100 ms: 20 s for the whole body
    Reply oversizedUndeclared{200, big, "application/json", Delivery::Trickle};
    // Chunked delivery declares no length, so the cap can only be reached by counting bytes as
    // they arrive; 256 KiB every millisecond makes them arrive fast.
    oversizedUndeclared.trickleBytes = 256 * 1024;
    oversizedUndeclared.trickleEvery = 1ms;
    oversizedUndeclared.chunked = true;
    // A body of exactly the cap must arrive whole, so the cap admits its own size.
    Reply nearlyTooBig{200, std::string(HttpClient::kMaxBodyBytes, 'n')};

    struct Case {
        const char* label;
        Reply reply;
        std::optional<int> errorCode;  // none: the body arrives whole
    } cases[] = {
        {"normal", nearlyTooBig, std::nullopt},
        {"stalled after a few bytes", stalled, G_IO_ERROR_TIMED_OUT},
        {"trickling", trickling, G_IO_ERROR_TIMED_OUT},
        {"oversized, declared", Reply{200, big}, G_IO_ERROR_MESSAGE_TOO_LARGE},
        {"oversized, no length given", oversizedUndeclared, G_IO_ERROR_MESSAGE_TOO_LARGE},
    };
    HttpOptions options;
    options.deadlineSeconds = 2;  // the idle time-out (15 s) would never end a trickle
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case is served at a path of its own index, so no case fetches another's reply.
        const std::string path = "/" + std::to_string(&c - cases);
        server.serve(path, c.reply);
        const auto started = std::chrono::steady_clock::now();
        try {
            const auto response = HttpClient::get(server.url(path), options);
            EXPECT_FALSE(c.errorCode);
            EXPECT_EQ(response.body, c.reply.body);
        } catch (const NetworkException& e) {
            // A case that expects the body has no code, and -1 then fails the check for any
            // exception raised.
            EXPECT_EQ(e.errorNumber(), c.errorCode.value_or(-1)) << e.what();
        }
        // The deadline of 2 s plus 3 s of slack for setting up and tearing down the request.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s + 3s);
    }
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
    // The last report gives the whole body as both received and total.
    EXPECT_EQ(ok.progress.back().first, 300 * 1024);
    EXPECT_EQ(ok.progress.back().second, 300 * 1024);

    // Any status is an answer: the caller decides what a 404 means.
    Outcome missing;
    // The same download object is started again once its first download has ended.
    download.setEvents(missing.events());
    download.start(server.url("/gone.zip"), dir / "gone.part");
    ASSERT_TRUE(test::runLoopUntil([&] { return missing.ended(); }));
    EXPECT_EQ(missing.status, 404u);
}

TEST(HttpDownload, IncompleteAnswersFail) {
    test::TempDir dir;
    LoopbackServer server;
    // Both announce 5000 bytes and send 1000; the stall flag decides whether the connection is
    // then held open or closed.
    server.serveTruncated("/cut.zip", std::string(1000, 'x'), 5000, /*stall=*/false);
    server.serveTruncated("/stalled.zip", std::string(1000, 'x'), 5000, /*stall=*/true);

    Outcome cut;
    HttpDownload first;
    first.setEvents(cut.events());
    first.start(server.url("/cut.zip"), dir / "cut.part");
    ASSERT_TRUE(test::runLoopUntil([&] { return cut.ended(); }));
    EXPECT_TRUE(cut.error) << "a body cut short must never count as complete";
    // A cut body reports an error and no status at all.
    EXPECT_FALSE(cut.status);

    // The time-out counts seconds without progress.
    Outcome stalled;
    HttpOptions quick;
    quick.timeoutSeconds = 1;
    HttpDownload second(quick);
    second.setEvents(stalled.events());
    second.start(server.url("/stalled.zip"), dir / "stalled.part");
    // Waits up to 15 s, long enough for the 1 s time-out to fire.
    ASSERT_TRUE(test::runLoopUntil([&] { return stalled.ended(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(stalled.error);
}

// A body the server compresses is written as it was before compression. The announced
// length counts the compressed bytes, so it says nothing about how many the file receives:
// a package that does not compress decodes to fewer bytes than were announced, and is still
// whole. A compressed body cut short still fails, and the size limit counts decoded bytes.
TEST(HttpDownload, ACompressedBodyIsWrittenDecoded) {
    test::TempDir dir;
    LoopbackServer server;
    // A fixed seed makes the noise the same on every run; random bytes do not compress, so gzip
    // makes them larger, as the assertion below requires.
    std::mt19937 random(7);
    std::string noise(200 * 1024, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    const std::string letters(200 * 1024, 'z');
    auto gzip = [](const std::string& data) {
        GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1);
        // The extra 4096 bytes give gzip room for its header and for the growth of data it cannot
        // compress, so a single call with the input at its end must finish.
        std::string out(data.size() + 4096, '\0');
        gsize read = 0, written = 0;
        const auto result =
            g_converter_convert(G_CONVERTER(compressor), data.data(), data.size(), out.data(),
                                out.size(), G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
        g_object_unref(compressor);
        EXPECT_EQ(result, G_CONVERTER_FINISHED);
        out.resize(written);
        return out;
    };
    const std::string packedNoise = gzip(noise);
    ASSERT_GT(packedNoise.size(), noise.size());
    auto compressed = [](std::string body) {
        LoopbackServer::Reply reply{200, std::move(body)};
        reply.headers["Content-Encoding"] = "gzip";
        return reply;
    };
    server.serve("/noise.zip", compressed(packedNoise));
    server.serve("/letters.zip", compressed(gzip(letters)));
    // Half the compressed noise is sent while the full compressed size is announced, then the
    // connection is cut.
    auto cut = compressed(packedNoise.substr(0, packedNoise.size() / 2));
    cut.delivery = LoopbackServer::Reply::Delivery::Cut;
    cut.announced = packedNoise.size();
    server.serve("/cut.zip", cut);

    struct Case {
        const char* path;
        std::uint64_t limit;
        std::optional<std::string> written;  // none: the download fails
    } cases[] = {
        {"/noise.zip", 1u << 30, noise},
        {"/letters.zip", 1u << 30, letters},
        {"/cut.zip", 1u << 30, std::nullopt},
        {"/letters.zip", 100 * 1024, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        HttpOptions options;
        options.maxBodyBytes = c.limit;
        Outcome outcome;
        HttpDownload download(options);
        download.setEvents(outcome.events());
        const auto file = dir / (std::to_string(&c - cases) + ".part");
        download.start(server.url(c.path), file);
        ASSERT_TRUE(test::runLoopUntil([&] { return outcome.ended(); }));
        if (c.written) {
            EXPECT_EQ(outcome.status, 200u) << outcome.error.value_or("");
            // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print 200 KiB of text.
            EXPECT_TRUE(readFile(file) == *c.written);
        } else {
            EXPECT_TRUE(outcome.error);
            EXPECT_FALSE(outcome.status);
        }
    }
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
    // Cancelled at once, before the loop has run and so before any report could arrive.
    download.cancel();  // before any event
    EXPECT_FALSE(download.running());

    Outcome destroyed;
    {
        HttpDownload shortLived;
        shortLived.setEvents(destroyed.events());
        // The download goes out of scope while its request is still in flight.
        shortLived.start(server.url("/a.zip"), dir / "a.part");
    }
    // Half a second of the loop gives any late report the time to arrive.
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
                             // Destroys the download from inside its own progress report; the
                             // status and error callbacks are left empty.
                             download.reset();
                         },
                         nullptr, nullptr});
    download->start(server.url("/a.zip"), dir / "a.part");
    test::runLoopUntil([&] { return !download; });
    // A further 200 ms in which no second report may arrive, so the count shows the handler ran
    // only once.
    test::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(progressCalls, 1);
}

// Every failure is reported with its cause, and the file is closed before the report, so
// that removing it gives its space back at once. Only a file the download creates receives
// the body: whatever already holds the name (which its owner may hold open) is refused and
// left as it was.
TEST(HttpDownload, FailuresCloseTheFileAndNameTheirCause) {
    using Reply = LoopbackServer::Reply;
    test::TempDir dir;
    LoopbackServer server;
    Reply chunked{200, std::string(5000, 'c'), "application/octet-stream",
                  Reply::Delivery::Trickle};
    // 1000-byte chunks every millisecond, with no length declared, so the 4000-byte cap is hit
    // while counting.
    chunked.trickleBytes = 1000;
    chunked.trickleEvery = std::chrono::milliseconds(1);
    chunked.chunked = true;
    server.serve("/big.zip", Reply{200, std::string(5000, 'b')});
    server.serve("/chunked.zip", chunked);
    server.serveTruncated("/stalled.zip", std::string(10, 'x'), 3000, /*stall=*/true);
    server.serve("/large.zip", Reply{200, std::string(300 * 1024, 'l')});
    server.serve("/small.zip", Reply{200, "small"});
    // An existing file, a link to an existing file and a link to nowhere, all of which the
    // download must refuse and leave as they are.
    std::ofstream(dir / "there.part") << "already there";
    std::ofstream(dir / "target") << "named by a link";
    std::filesystem::create_symlink(dir / "target", dir / "link.part");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.part");

    struct Case {
        const char* label;
        const char* path;
        std::filesystem::path destination;
        int errorNumber;
        std::string inMessage;
        std::optional<rlim_t> fileSizeLimit;
        // What the destination holds as the download starts, and still holds after it.
        std::optional<std::string> before = std::nullopt;
    } cases[] = {
        {"folder missing", "/big.zip", dir / "missing" / "a.part", ENOENT,
         (dir / "missing").string() + ": " + std::strerror(ENOENT), std::nullopt},
        {"larger than allowed", "/big.zip", dir / "big.part", G_IO_ERROR_MESSAGE_TOO_LARGE,
         "4000 bytes", std::nullopt},
        {"larger than allowed, no length given", "/chunked.zip", dir / "chunked.part",
         G_IO_ERROR_MESSAGE_TOO_LARGE, "4000 bytes", std::nullopt},
        {"stalled", "/stalled.zip", dir / "stalled.part", G_IO_ERROR_TIMED_OUT, "", std::nullopt},
        {"disk full", "/large.zip", dir / "large.part", EFBIG, std::strerror(EFBIG), 64 * 1024},
        {"a file already there", "/small.zip", dir / "there.part", EEXIST,
         dir.path().string() + ": " + std::strerror(EEXIST), std::nullopt, "already there"},
        {"a link there", "/small.zip", dir / "link.part", EEXIST, std::strerror(EEXIST),
         std::nullopt, "named by a link"},
        {"a dangling link there", "/small.zip", dir / "dangling.part", EEXIST,
         std::strerror(EEXIST), std::nullopt},
    };
    HttpOptions options;
    options.timeoutSeconds = 1;
    // Smaller than the 5000-byte bodies, so those fail on size.
    options.maxBodyBytes = 4000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<FileSizeLimit> limit;
        if (c.fileSizeLimit) {
            limit.emplace(*c.fileSizeLimit);
            options.maxBodyBytes = HttpOptions{}.maxBodyBytes;
        }
        Outcome outcome;
        HttpDownload download(options);
        download.setEvents(outcome.events());
        download.start(server.url(c.path), c.destination);
        ASSERT_TRUE(test::runLoopUntil([&] { return outcome.ended(); }, std::chrono::seconds(15)));
        // The file-size limit is lifted as soon as the download ends, before the file is read or
        // removed.
        limit.reset();
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.errorNumber, c.errorNumber) << *outcome.error;
        // An empty expected text, as in the stalled case, is found in any message.
        EXPECT_NE(outcome.error->find(c.inMessage), std::string::npos) << *outcome.error;
        if (c.before) {
            EXPECT_EQ(readFile(c.destination), *c.before);
        }
        std::filesystem::remove(c.destination);
        // Still held open after removal would mean the file was not closed before the failure was
        // reported.
        EXPECT_FALSE(heldOpen(c.destination));
        options.maxBodyBytes = 4000;
    }
    // Following the link would have replaced this text; the dangling link must not have created
    // its target either.
    EXPECT_EQ(readFile(dir / "target"), "named by a link");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}
