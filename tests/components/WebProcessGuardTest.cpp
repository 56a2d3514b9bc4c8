// The one guard of the program's web processes, with real viewers in windows: its rules
// whatever state the user's folders are in, its memory watch over several viewers, and
// the loads it lets a process take its time over. The program runs in a home folder of
// its own, so that what it leaves behind can be looked for.

#include "toolkit/ui/WebProcessGuard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/GuardEndings.h"
#include "support/MainLoop.h"
#include "support/PrivateHome.h"
#include "support/WebKitProcesses.h"
#include "toolkit/FileDescriptor.h"
#include "toolkit/ProcessMemoryWatch.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd::ui {
namespace {

std::filesystem::path gHome;

std::filesystem::path temporaryFolder() {
    return gHome / "tmp";
}

std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        found.push_back(it->path().filename().string());
    return found;
}

// This program's running WebKit processes of `kind`.
std::set<int> processesOf(ProcessMemoryWatch::Kind kind) {
    std::set<int> found;
    for (const auto& process : test::webKitProcesses()) {
        if (process.kind == kind)
            found.insert(process.id);
    }
    return found;
}

std::set<int> webProcesses() {
    return processesOf(ProcessMemoryWatch::Kind::Web);
}

std::set<int> networkProcesses() {
    return processesOf(ProcessMemoryWatch::Kind::Network);
}

// The processes in `now` that are not in `before`.
std::set<int> added(const std::set<int>& now, const std::set<int>& before) {
    std::set<int> found;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::inserter(found, found.begin()));
    return found;
}

// A viewer in a window of its own, counting its documents and its process's endings. Its
// pages go through one file in the home folder.
struct ShownViewer {
    explicit ShownViewer(unsigned limitMb = HtmlViewer::defaultMemoryLimitMb())
        : viewer(std::make_unique<HtmlViewer>(limitMb)) {
        static int made = 0;
        page = gHome / ("page-" + std::to_string(++made)) / "index.html";
        std::filesystem::create_directories(page.parent_path());
        viewer->signalDocumentComplete().connect([this](const std::string&) { ++loads; });
        viewer->signalProcessEnded().connect([this](bool over) { endings.push_back(over); });
        window.set_default_size(400, 300);
        window.add(viewer->widget());
        window.show_all();
    }

    // Shows `html` and answers whether its document came within `within`.
    bool show(const std::string& html, std::chrono::milliseconds within = std::chrono::seconds(20)) {
        const int before = loads;
        viewer->loadPage(html, page);
        return test::runLoopUntil([&] { return loads > before; }, within);
    }

    std::string run(const std::string& script) {
        return viewer->executeJavaScriptSync(script).value_or("<failed>");
    }

    std::filesystem::path page;
    Gtk::Window window;
    std::unique_ptr<HtmlViewer> viewer;
    int loads = 0;
    std::vector<bool> endings;
};

// A page that keeps `mb` megabytes of its own, every page written.
std::string keeping(int mb, const std::string& text) {
    return "<p id='p'>" + text + "</p><script>window.kept = new Uint8Array(" +
           std::to_string(mb) + " << 20).fill(7);</script>";
}

// Set by main: the program runs in a mount namespace of its own, where it may mount.
bool gOwnMounts = false;
constexpr char kFiller[] = "filler";

// Mounts a small file system at the temporary folder and fills it; answers whether it
// could (only root can).
bool fillTemporaryFolder() {
    if (!gOwnMounts ||
        mount("tsd-full", temporaryFolder().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=64k,mode=0700") != 0)
        return false;
    std::ofstream filler(temporaryFolder() / kFiller, std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
    return true;
}

// Whatever state the rules' folder of the user's cache is in, a page reaches no local
// file (it runs no script of one, fetches none, and cannot tell one that is there from
// one that is not), and the rules leave nothing in the temporary folder. Where no rules
// can be had at all, the page is still shown, away from local files.
TEST(WebProcessGuard, LocalFilesAreOutOfReachWhateverTheRulesFolder) {
    const auto cache = std::filesystem::path(g_get_user_cache_dir()) / "TessaronSuiteDocs";
    const auto rules = WebProcessGuard::rulesFolder();
    ASSERT_EQ(rules.parent_path(), cache);
    const auto files = gHome / "files";
    std::filesystem::create_directories(files);
    const auto script = files / "any.js";
    std::ofstream(script) << "window.ran = 'yes';";
    const auto picture = files / "picture.svg";
    std::ofstream(picture) << "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";

    const struct {
        const char* name;
        std::function<bool()> spoil;  // answers false when the case cannot be set up here
        bool noTemporaryFolder;
        bool fullDisk = false;  // the temporary folder on a file system with no room left
    } cases[] = {
        {"a folder of the user's", [] { return true; }, false},
        {"a file at the program's cache folder",
         [&] { return static_cast<bool>(std::ofstream(cache) << "x"); }, false},
        {"a file at the rules' folder",
         [&] {
             std::filesystem::create_directories(cache);
             return static_cast<bool>(std::ofstream(rules) << "x");
         },
         false},
        {"a dangling link at the rules' folder",
         [&] {
             std::filesystem::create_directories(cache);
             std::filesystem::create_symlink(gHome / "nowhere", rules);
             return true;
         },
         false},
        {"a link to a folder of the user's",
         [&] {
             std::filesystem::create_directories(cache);
             std::filesystem::create_directories(gHome / "elsewhere");
             std::filesystem::create_directory_symlink(gHome / "elsewhere", rules);
             return true;
         },
         false},
        {"another user's folder",
         [&] {
             // Only root can hand a folder to another user (what a run under sudo leaves).
             std::filesystem::create_directories(rules);
             return geteuid() == 0 && chown(rules.c_str(), 65534, 65534) == 0;
         },
         false},
        {"a file at the rules' folder, and no temporary folder",
         [&] {
             std::filesystem::create_directories(cache);
             return static_cast<bool>(std::ofstream(rules) << "x");
         },
         true},
        // Only root can mount one, in the program's own mount namespace (see main).
        {"a full disk", [&] { return fillTemporaryFolder(); }, false, true},
    };
    std::vector<std::string> needRoot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        std::filesystem::remove_all(cache, ignored);
        std::filesystem::remove_all(gHome / "elsewhere", ignored);
        if (!c.spoil()) {
            needRoot.push_back(c.name);
            continue;
        }
        if (c.noTemporaryFolder) {
            std::filesystem::rename(temporaryFolder(), gHome / "tmp.away");
            std::ofstream(temporaryFolder()) << "not a folder";
        }
        {
            ShownViewer shown;
            ASSERT_TRUE(shown.show("<p id='p'>page</p><script src='file://" + script.string() +
                                   "'></script>"));
            EXPECT_EQ(shown.run("document.getElementById('p').textContent"), "page");
            EXPECT_EQ(shown.run("String(window.ran)"), "undefined");
            EXPECT_EQ(shown.viewer->callAsyncFunctionSync(
                          "try { await (await fetch('file://" + script.string() +
                          "')).text(); return 'read'; } catch (e) { return 'refused'; }"),
                      "refused");
            const auto probe = [&](const std::filesystem::path& file) {
                return shown.viewer
                    ->callAsyncFunctionSync(
                        "return await new Promise((done) => {"
                        "  const e = document.createElement('img');"
                        "  e.onload = () => done('load'); e.onerror = () => done('error');"
                        "  setTimeout(() => done('nothing'), 2000);"
                        "  e.src = 'file://" + file.string() + "'; });")
                    .value_or("<failed>");
            };
            EXPECT_EQ(probe(picture), probe(files / "missing.svg"));
        }
        if (c.noTemporaryFolder) {
            std::filesystem::remove(temporaryFolder());
            std::filesystem::rename(gHome / "tmp.away", temporaryFolder());
        }
        if (c.fullDisk)
            std::filesystem::remove(temporaryFolder() / kFiller);
        EXPECT_EQ(entriesOf(temporaryFolder()), std::vector<std::string>{});
        if (c.fullDisk)
            umount2(temporaryFolder().c_str(), MNT_DETACH);
    }
    if (!needRoot.empty()) {
        GTEST_SKIP() << "rows that need root (to hand a folder to another user, to mount a full "
                        "disk) did not run: "
                     << testing::PrintToString(needRoot);
    }
}

// A page taking memory as fast as it can, its script busy all the while: WebKit's own
// measurement, made in the busy process, lets it go on, so the guard is the one to end it.
constexpr char kHoardingBusily[] =
    "const kept = []; (function grow() { const end = Date.now() + 4000;"
    "  while (Date.now() < end) kept.push(new Float64Array(1 << 17).fill(1));"
    "  setTimeout(grow, 0); })();";

// How far past its limit a page may get: the guard measures from outside at the pace of
// the fastest page, so a page ends within a few megabytes of its limit on a quiet machine.
// The bound leaves room for a loaded one, and none for a guard that does not act (WebKit's
// own measurement lets a busy page go on for gigabytes) or acts at twice the limit. That
// the guard ended it, and not WebKit's own measurement, its record tells.
constexpr unsigned long long kPeakParts = 3;  // of two: half again the limit
// How long a test waits at most for a page to be ended, whatever the machine's load: a
// page nothing ends reaches four times its limit well before.
constexpr auto kEndingWaitedFor = std::chrono::seconds(60);

// Runs the loop while a page of `limitMb` hoards, until `ended` and the guard has recorded
// the end of its process; expects it ended near the limit, by the guard.
void expectEndedNearTheLimit(unsigned limitMb, const test::GuardEndings& endings,
                             const std::function<bool()>& ended) {
    constexpr auto kWeb = ProcessMemoryWatch::Kind::Web;
    const auto growth = test::watchGrowth(
        kWeb, limitMb, [&] { return ended() && !endings.large(kWeb, limitMb).empty(); },
        kEndingWaitedFor, 4ULL * limitMb);
    EXPECT_LT(growth.peakMb, limitMb * kPeakParts / 2);
    ASSERT_TRUE(ended()) << "the page reached " << growth.peakMb << " MB";
    EXPECT_EQ(endings.endedForMemory(kWeb, limitMb), 1u) << "ended by the guard";
}

// With several viewers whose processes start at the same moment, a page ended for its
// memory says so in its own viewer, whichever viewer's page it was, near its limit; the
// other viewer's page goes on.
TEST(WebProcessGuard, TheViewerWhosePageWasEndedForItsMemoryIsTold) {
    constexpr unsigned kLimitMb = 300;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ShownViewer first(kLimitMb);
        ShownViewer second(kLimitMb);
        first.viewer->loadPage("<p id='p'>first</p>", first.page);
        second.viewer->loadPage("<p id='p'>second</p>", second.page);
        ASSERT_TRUE(test::runLoopUntil([&] { return first.loads > 0 && second.loads > 0; },
                                       std::chrono::seconds(20)));
        ShownViewer& hoarding = round % 2 ? first : second;
        ShownViewer& other = round % 2 ? second : first;
        const test::GuardEndings endings;
        hoarding.viewer->executeJavaScript(kHoardingBusily);
        expectEndedNearTheLimit(kLimitMb, endings, [&] { return !hoarding.endings.empty(); });
        EXPECT_EQ(hoarding.endings, std::vector<bool>{true});
        EXPECT_EQ(other.endings, std::vector<bool>{});
        EXPECT_EQ(other.run("document.getElementById('p').textContent"),
                  round % 2 ? "second" : "first");
    }
}

// A page parking what it makes in its network process (Blobs), as fast as it can.
constexpr char kParkingBusily[] =
    "const kept = []; const mb = 'x'.repeat(1 << 20); (function park() {"
    "  const end = Date.now() + 1000;"
    "  while (Date.now() < end) kept.push(new Blob(Array(16).fill(mb)));"
    "  setTimeout(park, 0); })();";

// A network process WebKit starts again, after the guard ended the one a page filled, is
// held to the limit of the viewer it serves, not to a larger one: neither to that of a
// viewer made later (whose limit WebKit takes for the network processes it starts from
// then on) nor to the program's.
TEST(WebProcessGuard, ANetworkProcessStartedAgainIsHeldToItsViewersLimit) {
    constexpr unsigned kLimitMb = 300;
    constexpr auto kNetwork = ProcessMemoryWatch::Kind::Network;
    ShownViewer shown(kLimitMb);
    ASSERT_TRUE(shown.show("<p id='p'>page</p>"));
    ShownViewer later(5 * kLimitMb);
    ASSERT_TRUE(later.show("<p id='p'>later</p>"));
    const test::GuardEndings endings;
    shown.viewer->executeJavaScript(kParkingBusily);
    // Until the guard has ended two of them: only the guard ends one started again near
    // this limit, WebKit's own measurement would let it reach the later viewer's.
    const auto growth = test::watchGrowth(
        kNetwork, kLimitMb, [&] { return endings.endedForMemory(kNetwork, kLimitMb) >= 2; },
        kEndingWaitedFor, 4ULL * kLimitMb);
    EXPECT_LT(growth.peakMb, kLimitMb * kPeakParts / 2);
    EXPECT_GE(endings.endedForMemory(kNetwork, kLimitMb), 2u)
        << "network processes the guard ended while the page went on";
    // A network process ended takes what the page parked there; the page goes on.
    EXPECT_EQ(shown.endings, std::vector<bool>{});
    EXPECT_EQ(shown.run("document.getElementById('p').textContent"), "page");
    EXPECT_EQ(later.run("document.getElementById('p').textContent"), "later");
}

// A page is judged by the memory it holds of its own, as WebKit counts it: a page that
// keeps well within the limit stays, though its process's libraries and fonts would take
// it past; and a page after a large one is not charged with what that one left.
TEST(WebProcessGuard, APageIsJudgedByItsOwnMemory) {
    constexpr unsigned kLimitMb = 512;
    // Another viewer's process starts at the same moment.
    ShownViewer other(kLimitMb);
    ShownViewer shown(kLimitMb);
    other.viewer->loadPage("<p id='p'>other</p>", other.page);
    ASSERT_TRUE(shown.show(keeping(380, "large")));
    test::runLoopFor(std::chrono::seconds(3));
    EXPECT_EQ(shown.endings, std::vector<bool>{});
    EXPECT_EQ(shown.run("String(window.kept.length >> 20)"), "380");

    ASSERT_TRUE(shown.show(keeping(260, "next")));
    test::runLoopFor(std::chrono::seconds(3));
    EXPECT_EQ(shown.endings, std::vector<bool>{});
    EXPECT_EQ(shown.run("document.getElementById('p').textContent"), "next");
}

// A viewer may go as it hears that its page was ended, the last one too: the guard tells it
// once it is done with its processes.
TEST(WebProcessGuard, AViewerMayGoAsItHearsItsPageWasEnded) {
    constexpr unsigned long long kLimitBytes = 300ULL << 20;
    std::unique_ptr<WebKitWebContext, ObjectUnref> context(webkit_web_context_new_ephemeral());
    bool heard = false;
    std::unique_ptr<WebProcessGuard::Watch> watch = WebProcessGuard::shared()->watch(
        {context.get(), kLimitBytes, [&] { heard = true; watch.reset(); },
         [](WebKitUserContentFilter*) {}});
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context.get()));
    Gtk::Window window;
    window.set_default_size(400, 300);
    window.add(*Glib::wrap(GTK_WIDGET(view)));
    window.show_all();
    webkit_web_view_load_html(
        view, (std::string("<script>") + kHoardingBusily + "</script>").c_str(), nullptr);
    test::watchGrowth(
        ProcessMemoryWatch::Kind::Web, kLimitBytes >> 20, [&] { return heard; }, kEndingWaitedFor,
        4 * (kLimitBytes >> 20));
    EXPECT_TRUE(heard);
    EXPECT_FALSE(watch);
    // The next viewer's page is watched as well.
    ShownViewer next(300);
    ASSERT_TRUE(next.show("<p id='p'>next</p>"));
    const test::GuardEndings endings;
    next.viewer->executeJavaScript(kHoardingBusily);
    expectEndedNearTheLimit(300, endings, [&] { return !next.endings.empty(); });
}

// When the last viewer has gone, its processes go on for a while: a viewer made then has
// its own process, held to its own limit, not one of those. Two viewers with different
// limits, made at once after four others went, each keep to their own: a page within the
// larger limit stays, the same page beyond the smaller one is ended.
TEST(WebProcessGuard, AViewerAfterTheLastOneWentHasItsOwnProcess) {
    constexpr unsigned kSmallMb = 300;
    constexpr unsigned kLargeMb = 1024;
    constexpr int kKeptMb = 450;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            std::vector<std::unique_ptr<ShownViewer>> before;
            for (int i = 0; i < 4; ++i)
                before.push_back(std::make_unique<ShownViewer>());
            for (const auto& shown : before)
                shown->viewer->loadPage("<p id='p'>before</p>", shown->page);
            ASSERT_TRUE(test::runLoopUntil(
                [&] {
                    return std::all_of(before.begin(), before.end(),
                                       [](const auto& shown) { return shown->loads > 0; });
                },
                std::chrono::seconds(60)));
            // Busy as they go, so that their processes outlive them a while.
            for (const auto& shown : before)
                shown->viewer->executeJavaScript(
                    "const end = Date.now() + 2000; while (Date.now() < end) {}");
            test::runLoopFor(std::chrono::milliseconds(100));
        }
        ShownViewer large(kLargeMb);
        ShownViewer small(kSmallMb);
        // A script run at once starts each one's process before the guard has looked around.
        large.viewer->executeJavaScript("1");
        small.viewer->executeJavaScript("1");
        large.viewer->loadPage(keeping(kKeptMb, "large"), large.page);
        small.viewer->loadPage(keeping(kKeptMb, "small"), small.page);
        // Each ends as soon as it is there; a busy machine may hold a first page for long.
        ASSERT_TRUE(test::runLoopUntil([&] { return !small.endings.empty(); },
                                       std::chrono::seconds(60)));
        EXPECT_EQ(small.endings, std::vector<bool>{true});
        ASSERT_TRUE(test::runLoopUntil([&] { return large.loads > 0 || !large.endings.empty(); },
                                       std::chrono::seconds(60)));
        ASSERT_EQ(large.endings, std::vector<bool>{});
        // Measured a few times meanwhile.
        test::runLoopFor(std::chrono::seconds(1));
        EXPECT_EQ(large.endings, std::vector<bool>{});
        EXPECT_EQ(large.run("document.getElementById('p').textContent"), "large");
    }
}

// A page whose script goes on after its viewer, the last one, has gone is still held to
// that viewer's limit until its process ends.
TEST(WebProcessGuard, APageOutlivingTheLastViewerIsHeldToItsLimit) {
    constexpr unsigned kLimitMb = 300;
    constexpr auto kWeb = ProcessMemoryWatch::Kind::Web;
    const test::GuardEndings endings;
    int page = 0;  // its process
    const auto bytes = [&]() -> std::optional<unsigned long long> {
        for (const auto& process : test::webKitProcesses()) {
            if (process.id == page)
                return process.ownBytes;
        }
        return std::nullopt;
    };
    {
        const std::set<int> before = webProcesses();
        ShownViewer shown(kLimitMb);
        ASSERT_TRUE(shown.show("<p id='p'>page</p>"));
        const std::set<int> own = added(webProcesses(), before);
        ASSERT_EQ(own.size(), 1u);
        page = *own.begin();
        const auto atStart = bytes().value_or(0);
        // Never back to its loop, where it would hear that its viewer has gone; slowly
        // enough for the viewer to go well before the limit.
        shown.viewer->executeJavaScript(
            "const kept = []; while (true) { kept.push(new Float64Array(1 << 17).fill(1));"
            "  const t = Date.now(); while (Date.now() - t < 10) {} }");
        ASSERT_TRUE(
            test::runLoopUntil([&] { return bytes().value_or(0) > atStart + (16ULL << 20); },
                               std::chrono::seconds(20)));
    }
    const auto growth = test::watchGrowth(
        kWeb, kLimitMb, [&] { return !bytes() || !endings.large(kWeb, kLimitMb).empty(); },
        kEndingWaitedFor, 4ULL * kLimitMb);
    // Should the guard not end it, the test does, before it takes the machine's memory.
    for (const auto& process : test::webKitProcesses()) {
        if (process.kind == kWeb && (process.ownBytes >> 20) > kLimitMb / 2)
            test::endWebKitProcess(process.id);
    }
    EXPECT_LT(growth.peakMb, kLimitMb * kPeakParts / 2);
    EXPECT_EQ(endings.endedForMemory(kWeb, kLimitMb), 1u) << "ended by the guard";
}

// Holds a process in its exit once it is ended, before it gives back its memory, until let
// go: as a large process that takes a while to go. Its tracer stops it there; a process of
// its own, so that this program's waits for its children see nothing of the stop.
class HeldInExit {
  public:
    explicit HeldInExit(int process) {
        int said[2];
        if (pipe2(said, O_CLOEXEC) != 0)
            return;
        tracer_ = fork();
        if (tracer_ == 0) {
            close(said[0]);
            const auto say = [&](char what) { return write(said[1], &what, 1) == 1; };
            if (ptrace(PTRACE_SEIZE, process, nullptr, PTRACE_O_TRACEEXIT) != 0) {
                say('n');
                _exit(1);
            }
            say('s');
            int status = 0;
            while (waitpid(process, &status, __WALL) == process && WIFSTOPPED(status)) {
                // Held until the tracer is ended, which lets it go on.
                if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                    say('h');
                    for (;;)
                        pause();
                }
                // A signal on its way to it goes on.
                ptrace(PTRACE_CONT, process, nullptr, status >> 16 ? 0 : WSTOPSIG(status));
            }
            _exit(0);
        }
        close(said[1]);
        said_ = FileDescriptor(said[0]);
        char first = 0;
        seized_ = tracer_ > 0 && read(said_.get(), &first, 1) == 1 && first == 's';
        fcntl(said_.get(), F_SETFL, O_NONBLOCK);
    }
    ~HeldInExit() { letGo(); }
    HeldInExit(const HeldInExit&) = delete;
    HeldInExit& operator=(const HeldInExit&) = delete;

    // Whether it may be held: a tracer may not trace it everywhere.
    bool seized() const { return seized_; }
    // Whether it is held in its exit now.
    bool held() {
        char what = 0;
        while (read(said_.get(), &what, 1) == 1)
            held_ = held_ || what == 'h';
        return held_ && tracer_ > 0;
    }
    void letGo() {
        if (tracer_ <= 0)
            return;
        kill(tracer_, SIGKILL);
        waitpid(tracer_, nullptr, 0);
        tracer_ = -1;
    }

  private:
    pid_t tracer_ = -1;
    FileDescriptor said_;
    bool seized_ = false;
    bool held_ = false;
};

// A large process the guard has ended takes a while to go. Meanwhile it is no new process:
// a viewer made then has its own process, held to its own limit, and the ending is
// recorded once.
TEST(WebProcessGuard, AProcessStillGoingIsNotTakenForANewOne) {
    constexpr unsigned kLimitMb = 300;
    constexpr unsigned kNextLimitMb = 1024;
    std::set<int> before = webProcesses();
    ShownViewer first(kLimitMb);
    ASSERT_TRUE(first.show("<p id='p'>first</p>"));
    const std::set<int> firstOwn = added(webProcesses(), before);
    ASSERT_EQ(firstOwn.size(), 1u);
    const int going = *firstOwn.begin();
    HeldInExit held(going);
    if (!held.seized())
        GTEST_SKIP() << "this program may not trace its web processes here";
    const test::GuardEndings endings;
    first.viewer->executeJavaScript(kHoardingBusily);
    expectEndedNearTheLimit(kLimitMb, endings, [&] { return held.held(); });
    ASSERT_TRUE(held.held());

    before = webProcesses();
    ShownViewer next(kNextLimitMb);
    ASSERT_TRUE(next.show("<p id='p'>next</p>"));
    ASSERT_TRUE(held.held() && webProcesses().count(going)) << "the ended process is still going";
    const std::set<int> nextOwn = added(webProcesses(), before);
    ASSERT_EQ(nextOwn.size(), 1u);
    const int nextProcess = *nextOwn.begin();
    held.letGo();
    ASSERT_TRUE(
        test::runLoopUntil([&] { return !first.endings.empty() && !webProcesses().count(going); },
                           std::chrono::seconds(20)));
    EXPECT_EQ(first.endings, std::vector<bool>{true});
    // Ended as in a crash once the other has gone, the next viewer's process is recorded as
    // held to that viewer's limit, by when the guard has seen the other gone too.
    ASSERT_TRUE(test::endWebKitProcess(nextProcess));
    ASSERT_TRUE(test::runLoopUntil([&] { return endings.recorded(nextProcess); }));
    std::vector<test::GuardEndings::Ending> ofGoing;
    for (const auto& ending : endings.since()) {
        if (ending.process == going)
            ofGoing.push_back(ending);
        if (ending.process == nextProcess) {
            EXPECT_EQ(ending.limitBytes, static_cast<unsigned long long>(kNextLimitMb) << 20);
        }
    }
    ASSERT_EQ(ofGoing.size(), 1u);
    EXPECT_TRUE(ofGoing.front().overLimit);
}

// Network processes of several viewers ended, one started again for any of them is held to
// the smallest of their limits: which viewer it serves cannot be told.
TEST(WebProcessGuard, ANetworkProcessStartedAgainForOneOfSeveralTakesTheSmallestLimit) {
    constexpr unsigned kSmallMb = 300;
    constexpr unsigned kLargeMb = 1500;
    constexpr auto kNetwork = ProcessMemoryWatch::Kind::Network;
    // The larger one made last: WebKit's own limit for the network processes it starts is
    // then the larger one, and only the guard ends one near the smaller.
    std::set<int> before = networkProcesses();
    ShownViewer small(kSmallMb);
    ASSERT_TRUE(small.show("<p id='p'>small</p>"));
    const std::set<int> smallOwn = added(networkProcesses(), before);
    before = networkProcesses();
    ShownViewer large(kLargeMb);
    ASSERT_TRUE(large.show("<p id='p'>large</p>"));
    const std::set<int> largeOwn = added(networkProcesses(), before);
    ASSERT_EQ(smallOwn.size(), 1u);
    ASSERT_EQ(largeOwn.size(), 1u);
    // Both end, the larger one's first, as a crash would end them.
    const test::GuardEndings endings;
    for (const int process : {*largeOwn.begin(), *smallOwn.begin()}) {
        ASSERT_TRUE(test::endWebKitProcess(process));
        ASSERT_TRUE(test::runLoopUntil([&] { return endings.recorded(process); }));
    }
    // The smaller one's page makes WebKit start a network process again.
    small.viewer->executeJavaScript(kParkingBusily);
    const auto growth = test::watchGrowth(
        kNetwork, kSmallMb, [&] { return endings.endedForMemory(kNetwork, kSmallMb) >= 1; },
        kEndingWaitedFor, 4ULL * kSmallMb);
    EXPECT_LT(growth.peakMb, kSmallMb * kPeakParts / 2);
    EXPECT_EQ(endings.endedForMemory(kNetwork, kSmallMb), 1u) << "ended by the guard";
    EXPECT_EQ(small.run("document.getElementById('p').textContent"), "small");
    EXPECT_EQ(large.run("document.getElementById('p').textContent"), "large");
}

// Whether a web process of this program runs in a sandbox: under a bwrap of this
// program's, looked for here without the guard's own walk.
bool aWebProcessIsSandboxed() {
    const auto statusOf = [](const std::string& id) {
        return test::readFile("/proc/" + id + "/status");
    };
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string id = it->path().filename().string();
        const std::string text = statusOf(id);
        const auto status = ProcessMemoryWatch::parseStatus(text);
        if (!status || status->name != "WebKitWebProces")
            continue;
        bool underSandbox = false;
        int up = status->parent;
        for (int depth = 0; depth < 4 && up > 1; ++depth) {
            if (up == getpid())
                return underSandbox;
            const std::string upText = statusOf(std::to_string(up));
            const auto upStatus = ProcessMemoryWatch::parseStatus(upText);
            if (!upStatus)
                break;
            underSandbox = underSandbox || upStatus->name == "bwrap";
            up = upStatus->parent;
        }
    }
    return false;
}

// Where WebKit starts its web processes in a sandbox (bwrap), the guard looks into it: a
// page there taking memory fast is ended near its limit, and its viewer told.
TEST(WebProcessGuard, APageInASandboxIsWatched) {
    constexpr unsigned kLimitMb = 300;
    // Read as each process starts: only this viewer's are sandboxed.
    setenv("WEBKIT_FORCE_SANDBOX", "1", 1);
    auto shown = std::make_unique<ShownViewer>(kLimitMb);
    const bool loaded = shown->show("<p id='p'>page</p>");
    unsetenv("WEBKIT_FORCE_SANDBOX");
    if (!loaded || !aWebProcessIsSandboxed()) {
        GTEST_SKIP() << "WebKit starts no sandboxed process here (no bwrap, or no namespaces "
                        "for it)";
    }
    const test::GuardEndings endings;
    shown->viewer->executeJavaScript(kHoardingBusily);
    expectEndedNearTheLimit(kLimitMb, endings, [&] { return !shown->endings.empty(); });
    EXPECT_EQ(shown->endings, std::vector<bool>{true});
}

// Stops each web process `context` starts, the moment it starts, until resumed.
struct StopNewProcesses {
    explicit StopNewProcesses(WebKitWebContext* context) : context(context) {
        known = webProcesses();
        handler = g_signal_connect(context, "initialize-web-extensions",
                                   G_CALLBACK(+[](WebKitWebContext*, gpointer self) {
                                       static_cast<StopNewProcesses*>(self)->said = true;
                                       static_cast<StopNewProcesses*>(self)->stopNew();
                                   }),
                                   this);
    }
    ~StopNewProcesses() {
        g_signal_handler_disconnect(context, handler);
        resume();
    }
    void stopNew() {
        for (const int process : webProcesses()) {
            if (known.insert(process).second) {
                kill(process, SIGSTOP);
                stopped.push_back(process);
            }
        }
    }
    void resume() {
        for (const int process : stopped)
            kill(process, SIGCONT);
    }
    WebKitWebContext* context;
    unsigned long handler = 0;
    bool said = false;  // the context said it starts a process
    std::set<int> known;
    std::vector<int> stopped;
};

// A process that takes long to start (a busy machine) is waited for, not ended: it has
// shown no page that could hold the load up. So is the one that takes over a load stuck
// behind the page before (an unload handler that never ends): the load is made again
// once, not again and again.
TEST(WebProcessGuard, AProcessSlowToStartIsWaitedFor) {
    const struct {
        const char* name;
        const char* before;  // the page shown before, if any
    } cases[] = {
        {"the first page", nullptr},
        {"after a page whose unload handler never ends",
         "<p id='p'>page</p><script>onunload = () => { while (true) {} }</script>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownViewer shown;
        if (c.before) {
            ASSERT_TRUE(shown.show(c.before));
        }
        const int before = shown.loads;
        StopNewProcesses stopper(webkit_web_view_get_context(shown.viewer->webView()));
        shown.viewer->loadPage("<p id='p'>slow</p>", shown.page);
        // The process may not yet go by its name as its context says it starts it (a busy
        // machine): looked for until it does.
        ASSERT_TRUE(test::runLoopUntil([&] {
            if (stopper.said)
                stopper.stopNew();
            return !stopper.stopped.empty();
        }));
        // Well past the time a load has to commit behind a page.
        test::runLoopFor(std::chrono::milliseconds(4500));
        stopper.resume();
        ASSERT_TRUE(test::runLoopUntil([&] { return shown.loads > before; },
                                       std::chrono::seconds(20)));
        EXPECT_EQ(shown.run("document.getElementById('p').textContent"), "slow");
        EXPECT_EQ(stopper.stopped.size(), 1u);  // the process stopped took the load
        EXPECT_TRUE(webProcesses().count(stopper.stopped.front()));
    }
}

// A page starts no worker in a process of its own, beside its own.
TEST(WebProcessGuard, APageStartsNoProcessBesideItsOwn) {
    ShownViewer shown;
    ASSERT_TRUE(shown.show("<p id='p'>page</p>"));
    EXPECT_EQ(shown.run("typeof SharedWorker"), "undefined");
    EXPECT_EQ(shown.run("typeof navigator.serviceWorker"), "undefined");
}

// Where the process descriptor cannot be had for another reason than the process being
// gone (a filter forbidding the call), the process is ended by its id.
TEST(WebProcessGuard, AProcessIsEndedWithoutItsDescriptor) {
#ifndef SYS_pidfd_open
    GTEST_SKIP() << "the kernel's headers know no process descriptors";
#else
    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        // A web process of the helper's, then a filter that refuses process descriptors.
        int named[2];
        if (pipe(named) != 0)
            _exit(3);
        const pid_t web = fork();
        if (web == 0) {
            prctl(PR_SET_NAME, "WebKitWebProcess");
            close(named[1]);  // it has its name
            for (;;)
                pause();
        }
        close(named[1]);
        char ignored = 0;
        if (read(named[0], &ignored, 1) != 0)
            _exit(3);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(3);
        const bool ended = test::endWebKitProcess(web);
        if (!ended)
            kill(web, SIGKILL);
        int status = 0;
        const bool killed = waitpid(web, &status, 0) == web && WIFSIGNALED(status);
        _exit(ended && killed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace tsd::ui

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // As root, a mount namespace of the program's own, made while it has one thread, lets a
    // test mount a full disk that no one else sees.
    tsd::ui::gOwnMounts = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const tsd::test::PrivateHome home("tsd-guard-home");
    tsd::ui::gHome = home.path();
    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
