#include "toolkit/ui/WebProcessGuard.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/FileDescriptor.h"
#include "toolkit/FileSystem.h"
#include "toolkit/ProcessMemoryWatch.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd::ui {

namespace {
// Content rules: no subresource of a page comes from a local file. The pages carry their
// stylesheet and scripts inline and their pictures embedded, and a script or picture
// from a local file would run code from anywhere on disk or tell the page by its load or
// error event which paths exist. Frames and the main frame are the navigation policy's.
// And no ping goes anywhere: a link the user follows, in the page or to the desktop, tells
// no address of the page's choosing (WebKit's own setting for pings does nothing).
constexpr char kLocalFileRules[] =
    R"([{"trigger": {"url-filter": "^file:", "resource-type": ["image", "style-sheet",)"
    R"( "script", "font", "raw", "svg-document", "media", "popup", "ping", "fetch",)"
    R"( "websocket", "other"]}, "action": {"type": "block"}},)"
    R"( {"trigger": {"url-filter": ".*", "resource-type": ["ping"]},)"
    R"( "action": {"type": "block"}}])";
constexpr char kRulesName[] = "local-files";

// A process that grew by less than this since it was last measured is taken as quiet.
constexpr unsigned long long kGrowthBytes = 4 * 1024 * 1024;
// A context starts its process right before or right after it says so: the next new web
// process is its own, unless none comes for this long.
constexpr auto kClaimLifetime = std::chrono::seconds(10);
// While a process a context said it starts has not appeared, it is looked for this often.
constexpr std::chrono::milliseconds kClaimPoll(20);
// An ending the guard could not tell the owner of is a viewer's that hears of it this soon.
constexpr auto kUnownedEndingWithin = std::chrono::seconds(1);

// Whether `folder` exists, or could be made, as a folder of this user's alone that is no
// link: WebKit writes the compiled rules into a file of the temporary folder and then moves
// it there, and a move that fails leaves that file behind, so a folder it cannot use is not
// handed to it.
bool usableFolder(const std::filesystem::path& folder) {
    return g_mkdir_with_parents(folder.parent_path().c_str(), 0700) == 0 &&
           FileSystem::ensurePrivateFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::deque<WebProcessGuard::Ending>& endingsRecord() {
    static std::deque<WebProcessGuard::Ending> record;
    return record;
}

void removeFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// WebKit compiles the rules into a new file of the temporary folder under this name, then
// moves it into the store's folder; a compile that fails (on a full disk) leaves it there.
constexpr std::string_view kCompileFilePrefix = "ContentRuleList-";
// A temporary folder with more entries than this is looked through no further.
constexpr std::size_t kMostTemporaryEntries = 65536;

// Removes what a failed compile left: files of the compile's name in the temporary folder,
// this user's, empty (nothing could be written), no link, and made since `since`, when the
// compile began. Looked for only once a compile failed, so a start-up reads no folder for
// it. (Another run's compile under way has written into its file from the start.)
void removeCompileLeftovers(std::time_t since) {
    const FileDescriptor folder(
        ::open(g_get_tmp_dir(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::unique_ptr<GDir, decltype(&g_dir_close)> dir(g_dir_open(g_get_tmp_dir(), 0, nullptr),
                                                      g_dir_close);
    if (!folder.valid() || !dir)
        return;
    std::size_t seen = 0;
    while (const char* name = g_dir_read_name(dir.get())) {
        if (++seen > kMostTemporaryEntries)
            return;
        struct stat file {};
        if (std::string_view(name).substr(0, kCompileFilePrefix.size()) != kCompileFilePrefix ||
            ::fstatat(folder.get(), name, &file, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(file.st_mode) || file.st_uid != ::geteuid() || file.st_size != 0 ||
            file.st_mtime < since)
            continue;
        ::unlinkat(folder.get(), name, 0);
    }
}
}  // namespace

std::shared_ptr<WebProcessGuard> WebProcessGuard::shared() {
    // The one guard of the program; weak, so that it goes once nothing is left to watch.
    static std::weak_ptr<WebProcessGuard> theGuard;
    if (auto guard = theGuard.lock())
        return guard;
    std::shared_ptr<WebProcessGuard> guard(new WebProcessGuard());
    guard->self_ = guard;
    theGuard = guard;
    // What runs already was started for viewers gone since, and ends with their contexts:
    // no viewer that comes takes it for its own.
    guard->adoptNewProcesses(guard->running(), true);
    guard->compileRules(true);
    return guard;
}

std::vector<WebProcessGuard::Ending> WebProcessGuard::endings() {
    const auto& record = endingsRecord();
    return {record.begin(), record.end()};
}

std::filesystem::path WebProcessGuard::rulesFolder() {
    return std::filesystem::path(g_get_user_cache_dir()) / "TessaronSuiteDocs" / "page-rules";
}

WebProcessGuard::WebProcessGuard()
    : defaultLimitBytes_(static_cast<unsigned long long>(HtmlViewer::defaultMemoryLimitMb()) *
                         1024 * 1024),
      filter_(nullptr, webkit_user_content_filter_unref) {}

WebProcessGuard::~WebProcessGuard() {
    timer_.reset();
}

// The rules go into the user's cache, shared by every viewer and every run, so that a run
// that ends while they are compiled leaves nothing of its own behind. Where that folder
// cannot be used (a file or a link at its name, another user's folder, a read-only home),
// into a private folder of this run, removed once they are in memory: by the compile's end,
// which the guard does not cut short, since WebKit would go on and leave its file in the
// temporary folder. Where neither works, there are no rules, and the viewers show their
// pages where they cannot reach a local file.
void WebProcessGuard::compileRules(bool shared) {
    std::filesystem::path folder;
    bool own = false;
    if (shared && usableFolder(rulesFolder())) {
        folder = rulesFolder();
    } else {
        GError* rawError = nullptr;
        std::unique_ptr<char, decltype(&g_free)> made(
            g_dir_make_tmp("TessaronSuiteDocs-rules-XXXXXX", &rawError), g_free);
        std::unique_ptr<GError, ErrorFree> error(rawError);
        if (!made) {
            rulesUnavailable(error ? error->message : "");
            return;
        }
        folder = made.get();
        own = true;
    }
    std::unique_ptr<WebKitUserContentFilterStore, decltype(&g_object_unref)> store(
        webkit_user_content_filter_store_new(folder.c_str()), g_object_unref);
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> rules(
        g_bytes_new_static(kLocalFileRules, sizeof kLocalFileRules - 1), g_bytes_unref);
    struct Waiter {
        std::weak_ptr<WebProcessGuard> guard;
        std::filesystem::path ownFolder;  // empty for the shared one
        std::time_t began;
    };
    auto* waiter = new Waiter{self_, own ? folder : std::filesystem::path(), std::time(nullptr)};
    webkit_user_content_filter_store_save(
        store.get(), kRulesName, rules.get(), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Waiter> waiter(static_cast<Waiter*>(data));
            GError* rawError = nullptr;
            std::unique_ptr<WebKitUserContentFilter, void (*)(WebKitUserContentFilter*)> filter(
                webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &rawError),
                webkit_user_content_filter_unref);
            std::unique_ptr<GError, ErrorFree> error(rawError);
            if (!filter)
                removeCompileLeftovers(waiter->began);
            if (!waiter->ownFolder.empty())
                removeFolder(waiter->ownFolder);
            const auto guard = waiter->guard.lock();
            if (!guard)
                return;
            if (filter)
                guard->rulesCompiled(filter.get());
            else if (waiter->ownFolder.empty())
                guard->compileRules(false);
            else
                guard->rulesUnavailable(error ? error->message : "");
        },
        waiter);
}

void WebProcessGuard::rulesUnavailable(const char* why) {
    g_warning("pages are shown without their rules, away from local files: %s", why);
    rulesCompiled(nullptr);
}

void WebProcessGuard::rulesCompiled(WebKitUserContentFilter* rules) {
    rules_ = rules ? Rules::Ready : Rules::Unavailable;
    if (rules)
        filter_.reset(webkit_user_content_filter_ref(rules));
    // A client may go while it is told.
    std::vector<int> waiting;
    for (const auto& [id, registered] : clients_)
        waiting.push_back(id);
    for (const int id : waiting) {
        const auto it = clients_.find(id);
        if (it != clients_.end() && it->second.client.rulesReady)
            std::exchange(it->second.client.rulesReady, nullptr)(filter_.get());
    }
}

std::unique_ptr<WebProcessGuard::Watch> WebProcessGuard::watch(Client client) {
    const int id = ++lastClient_;
    Registered& registered = clients_[id];
    registered.client = std::move(client);
    // Sent by the context as it starts a web process (and, with its first, its network
    // process): the new ones are this client's.
    struct Adopt {
        WebProcessGuard* guard;
        int id;
    };
    registered.handler = g_signal_connect_data(
        registered.client.context, "initialize-web-extensions",
        G_CALLBACK(+[](WebKitWebContext*, gpointer data) {
            const auto* adopt = static_cast<Adopt*>(data);
            adopt->guard->claim(adopt->id);
        }),
        new Adopt{this, id}, +[](gpointer data, GClosure*) { delete static_cast<Adopt*>(data); },
        GConnectFlags(0));
    std::unique_ptr<Watch> watch(new Watch(self_.lock(), id));
    if (!timer_)
        schedule(std::chrono::milliseconds(0));
    if (rules_ != Rules::Compiling)
        std::exchange(registered.client.rulesReady, nullptr)(filter_.get());
    return watch;
}

WebProcessGuard::Watch::~Watch() {
    guard_->forget(id_);
}

void WebProcessGuard::forget(int id) {
    const auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    g_signal_handler_disconnect(it->second.client.context, it->second.handler);
    clients_.erase(it);
    std::erase_if(claims_, [id](const Claim& c) { return c.client == id; });
    std::erase(restarts_, id);
    // Its processes end with its context; until then they are held to its limit, also
    // once the last client has gone.
    for (auto& [process, known] : processes_) {
        if (known.owner == id)
            known.owner = 0;
    }
    if (clients_.empty() && !processes_.empty())
        lingering_ = self_.lock();
}

unsigned long long WebProcessGuard::Watch::webProcessBytes() const {
    unsigned long long largest = 0;
    for (const auto& [process, known] : guard_->processes_) {
        if (known.owner != id_ || !known.web || known.handle.ended())
            continue;
        if (const auto measured = ProcessMemoryWatch::measure(process))
            largest = std::max(largest, measured->ownBytes);
    }
    return largest;
}

bool WebProcessGuard::Watch::takeUnownedEnding() {
    auto& ending = guard_->unownedEnding_;
    const bool recent =
        ending && std::chrono::steady_clock::now() - *ending < kUnownedEndingWithin;
    ending.reset();
    return recent;
}

void WebProcessGuard::claim(int client) {
    claims_.push_back({client, std::chrono::steady_clock::now()});
    adoptNewProcesses(running());
    if (!claims_.empty())
        schedule(kClaimPoll);
}

std::vector<int> WebProcessGuard::running() {
    std::set<int> known;
    for (const auto& [id, process] : processes_)
        known.insert(id);
    if (auto found = ProcessMemoryWatch::candidates(known))
        return std::move(*found);
    if (!std::exchange(toldProcessesUnreadable_, true))
        g_warning("the program's processes cannot be read from /proc: the memory its pages "
                  "take is not watched");
    return {};
}

// New WebKit processes go to the clients whose contexts start them. A web process goes to
// the first client waiting for one: they say so in the order they start them. A network
// process comes right before a client's first web process, so it goes to the first
// waiting client that has none; or, when none waits, to the client whose network process
// ended first, which WebKit starts again when that client's pages need it. One that no
// client can be found for is held to the smallest limit of the live clients. A process
// not yet WebKit's (started, not yet running WebKit) is looked at again next time. With
// `nobodys`, what appears is no client's (what ran before the guard was made).
void WebProcessGuard::adoptNewProcesses(const std::vector<int>& running, bool nobodys) {
    const auto now = std::chrono::steady_clock::now();
    if (std::erase_if(claims_, [&](const Claim& c) { return now - c.at > kClaimLifetime; }) > 0 &&
        !std::exchange(toldClaimUnmatched_, true))
        g_warning("a web process a page viewer started was not found among the program's "
                  "processes: the memory its pages take is not watched");
    std::vector<int> fresh;
    for (const int child : running) {
        const auto ending = ending_.find(child);
        if (!processes_.count(child) && (ending == ending_.end() || ending->second.ended()))
            fresh.push_back(child);
    }
    std::sort(fresh.begin(), fresh.end());
    for (const int child : fresh) {
        ProcessMemoryWatch::Handle handle(child);
        const auto process = ProcessMemoryWatch::measure(child);
        if (!process || handle.ended())
            continue;
        const bool web = process->kind == ProcessMemoryWatch::Kind::Web;
        Adoption adoption;
        if (!nobodys)
            adoption = web ? Adoption{ownerOfNewWebProcess()} : ownerOfNewNetworkProcess();
        if (!adoption.limitBytes) {
            const auto client = clients_.find(adoption.owner);
            adoption.limitBytes = client == clients_.end() ? 0 : client->second.client.limitBytes;
        }
        processes_.emplace(child,
                           Known{std::move(handle), adoption.owner, web, 0, adoption.limitBytes});
    }
}

int WebProcessGuard::ownerOfNewWebProcess() {
    if (claims_.empty())
        return 0;
    const int client = claims_.front().client;
    claims_.pop_front();
    return client;
}

// Which client's a network process started again is cannot be told: while several wait,
// it takes the smallest of their limits, and stands for the one with the largest, so that
// each one left waiting is held to no more than its own limit either.
WebProcessGuard::Adoption WebProcessGuard::ownerOfNewNetworkProcess() {
    for (const Claim& claim : claims_) {
        if (!hasNetworkProcess(claim.client)) {
            std::erase(restarts_, claim.client);
            return {claim.client};
        }
    }
    if (restarts_.empty())
        return {};
    Adoption adoption{restarts_.front(), std::numeric_limits<unsigned long long>::max()};
    unsigned long long largest = 0;
    for (const int client : restarts_) {
        // kNobody: one whose ended process was held to the smallest limit of the live
        // clients.
        const auto it = clients_.find(client);
        const auto limit = it == clients_.end() ? smallestLimit() : it->second.client.limitBytes;
        if (limit > largest) {
            adoption.owner = client;
            largest = limit;
        }
        adoption.limitBytes = std::min(adoption.limitBytes, limit);
    }
    std::erase(restarts_, adoption.owner);
    // Standing for no client, it is held to the smallest limit of the live clients from
    // then on, as one no client was known to start.
    if (adoption.owner == kNobody)
        adoption.limitBytes = 0;
    return adoption;
}

bool WebProcessGuard::hasNetworkProcess(int client) const {
    return std::any_of(processes_.begin(), processes_.end(), [client](const auto& entry) {
        return entry.second.owner == client && !entry.second.web;
    });
}

unsigned long long WebProcessGuard::limitOf(const Known& process) const {
    return process.limitBytes ? process.limitBytes : smallestLimit();
}

unsigned long long WebProcessGuard::smallestLimit() const {
    if (clients_.empty())
        return defaultLimitBytes_;
    unsigned long long smallest = std::numeric_limits<unsigned long long>::max();
    for (const auto& [id, registered] : clients_)
        smallest = std::min(smallest, registered.client.limitBytes);
    return smallest;
}

// WebKit's own measurement runs in the page's process, which a busy page delays: a page
// allocating fast would get gigabytes past the limit. So the guard measures every WebKit
// process of the program from outside, the more often the nearer one is to its limit or
// while one grows, and ends those beyond it. Only the client whose context started a web
// process hears that it was ended; a network process ended takes what pages parked there
// with it, and its client's pages go on.
void WebProcessGuard::measure() {
    // A client told below may go, and with the last one the guard: held until done.
    const auto self = self_.lock();
    const auto children = running();
    const std::set<int> alive(children.begin(), children.end());
    // A process gone, even one whose id another has taken since, is forgotten.
    std::vector<int> gone;
    for (const auto& [id, known] : processes_) {
        if (!alive.count(id) || known.handle.ended())
            gone.push_back(id);
    }
    forgetProcesses(gone, false);
    gone.clear();
    std::erase_if(ending_, [&](const auto& entry) {
        return !alive.count(entry.first) || entry.second.ended();
    });
    adoptNewProcesses(children);

    bool growing = false;
    std::vector<int> ended;  // by the guard, for their memory
    std::vector<int> tell;   // the clients whose web process was ended
    for (auto& [id, known] : processes_) {
        const auto process = ProcessMemoryWatch::measure(id);
        if (!process) {
            gone.push_back(id);
            continue;
        }
        // A process first measured is loading its page: it is taken as growing.
        growing = growing || known.bytes == 0 || process->ownBytes > known.bytes + kGrowthBytes;
        known.bytes = process->ownBytes;
        if (process->ownBytes <= limitOf(known) || !known.handle.end())
            continue;
        ended.push_back(id);
        ending_.insert_or_assign(id, std::move(known.handle));
        if (!known.web)
            continue;
        if (clients_.count(known.owner))
            tell.push_back(known.owner);
        else
            unownedEnding_ = std::chrono::steady_clock::now();
    }
    forgetProcesses(gone, false);
    forgetProcesses(ended, true);
    // The last client gone, the guard goes once it has nothing left to watch (held until
    // done here).
    if (clients_.empty() && processes_.empty())
        lingering_.reset();
    // While one grows, all are measured at the pace of the fastest page.
    auto next = ProcessMemoryWatch::kLatestMeasurement;
    for (const auto& [id, known] : processes_)
        next = std::min(next, ProcessMemoryWatch::nextMeasurement(known.bytes, limitOf(known), growing));
    if (!claims_.empty())
        next = std::min(next, kClaimPoll);
    schedule(next);
    // Told once the guard is done with its processes: a client may go as it hears, or make
    // another go.
    for (const int owner : tell) {
        const auto client = clients_.find(owner);
        if (client == clients_.end() || !client->second.client.endedForMemory)
            continue;
        const auto endedForMemory = client->second.client.endedForMemory;
        endedForMemory();
    }
}

// A client whose network process is among `ids` will have another started for it; so will
// one of the clients, not known which, for a network process no client was known to start.
void WebProcessGuard::forgetProcesses(const std::vector<int>& ids, bool overLimit) {
    std::vector<int> withoutNetwork;
    auto& record = endingsRecord();
    for (const int id : ids) {
        const auto it = processes_.find(id);
        if (it == processes_.end())
            continue;
        const Known& known = it->second;
        record.push_back(
            {id, known.web ? ProcessMemoryWatch::Kind::Web : ProcessMemoryWatch::Kind::Network,
             overLimit, known.bytes, limitOf(known)});
        if (record.size() > kMostEndings)
            record.pop_front();
        if (!known.web && clients_.count(known.owner))
            withoutNetwork.push_back(known.owner);
        else if (!known.web && known.limitBytes == 0 && !clients_.empty())
            withoutNetwork.push_back(kNobody);
        processes_.erase(it);
    }
    for (const int client : withoutNetwork) {
        if ((client == kNobody || !hasNetworkProcess(client)) &&
            std::find(restarts_.begin(), restarts_.end(), client) == restarts_.end())
            restarts_.push_back(client);
    }
}

void WebProcessGuard::schedule(std::chrono::milliseconds next) {
    timer_.reset(g_timeout_source_new(static_cast<guint>(next.count())));
    g_source_set_callback(
        timer_.get(),
        [](gpointer self) -> gboolean {
            // Replaces this source, which GLib keeps until the callback returns.
            static_cast<WebProcessGuard*>(self)->measure();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer_.get(), nullptr);
}

}  // namespace tsd::ui
