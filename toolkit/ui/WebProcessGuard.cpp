#include "toolkit/ui/WebProcessGuard.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "toolkit/ProcessMemoryWatch.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd::ui {

namespace {
// Content rules: no subresource of a page comes from a local file. The pages carry their
// stylesheet and scripts inline and their pictures embedded, and a script or picture
// from a local file would run code from anywhere on disk or tell the page by its load or
// error event which paths exist. Frames and the main frame are the navigation policy's.
constexpr char kLocalFileRules[] =
    R"([{"trigger": {"url-filter": "^file:", "resource-type": ["image", "style-sheet",)"
    R"( "script", "font", "raw", "svg-document", "media", "popup", "ping", "fetch",)"
    R"( "websocket", "other"]}, "action": {"type": "block"}}])";
constexpr char kRulesName[] = "local-files";

// A process that grew by less than this since it was last measured is taken as quiet.
constexpr unsigned long long kGrowthBytes = 4 * 1024 * 1024;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

// Whether `folder` exists, or could be made, as a folder of this user's alone that is no
// link: WebKit writes the compiled rules into a temporary file and then moves them there,
// and a move that fails leaves that file behind in the temporary folder, so a folder it
// cannot use is not handed to it.
bool usableFolder(const std::filesystem::path& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return false;
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void removeFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
}  // namespace

void WebProcessGuard::ObjectUnref::operator()(void* object) const {
    g_object_unref(object);
}

void WebProcessGuard::SourceDestroy::operator()(GSource* s) const {
    g_source_destroy(s);
    g_source_unref(s);
}

void WebProcessGuard::CancellableUnref::operator()(GCancellable* c) const {
    g_cancellable_cancel(c);
    g_object_unref(c);
}

std::shared_ptr<WebProcessGuard> WebProcessGuard::shared() {
    // The one guard of the program; weak, so that it goes with the last viewer.
    static std::weak_ptr<WebProcessGuard> theGuard;
    if (auto guard = theGuard.lock())
        return guard;
    std::shared_ptr<WebProcessGuard> guard(new WebProcessGuard());
    guard->self_ = guard;
    theGuard = guard;
    guard->compileRules(true);
    return guard;
}

std::filesystem::path WebProcessGuard::rulesFolder() {
    return std::filesystem::path(g_get_user_cache_dir()) / "TessaronSuiteDocs" / "page-rules";
}

WebProcessGuard::WebProcessGuard()
    : defaultLimitBytes_(static_cast<unsigned long long>(HtmlViewer::defaultMemoryLimitMb()) *
                         1024 * 1024),
      filter_(nullptr, webkit_user_content_filter_unref) {}

WebProcessGuard::~WebProcessGuard() {
    compiling_.reset();
    timer_.reset();
    if (!privateFolder_.empty())
        removeFolder(privateFolder_);
}

// The rules go into the user's cache, shared by every viewer and every run: WebKit writes
// them under a temporary name there and then renames them, so that a run that ends while
// they are compiled leaves nothing of its own behind. Where that folder cannot be used (a
// file or a link at its name, another user's folder, a read-only home), into a private
// folder of this run, removed once they are in memory. Where neither works, there are no
// rules, and the viewers show their pages where they cannot reach a local file.
void WebProcessGuard::compileRules(bool shared) {
    std::filesystem::path folder;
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
        privateFolder_ = folder = made.get();
    }
    std::unique_ptr<WebKitUserContentFilterStore, ObjectUnref> store(
        webkit_user_content_filter_store_new(folder.c_str()));
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> rules(
        g_bytes_new_static(kLocalFileRules, sizeof kLocalFileRules - 1), g_bytes_unref);
    compiling_.reset(g_cancellable_new());
    struct Waiter {
        std::weak_ptr<WebProcessGuard> guard;
        bool shared;
    };
    webkit_user_content_filter_store_save(
        store.get(), kRulesName, rules.get(), compiling_.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Waiter> waiter(static_cast<Waiter*>(data));
            GError* rawError = nullptr;
            std::unique_ptr<WebKitUserContentFilter, void (*)(WebKitUserContentFilter*)> filter(
                webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &rawError),
                webkit_user_content_filter_unref);
            std::unique_ptr<GError, ErrorFree> error(rawError);
            const auto guard = waiter->guard.lock();
            if (!guard)
                return;
            guard->compiling_.reset();
            if (!guard->privateFolder_.empty()) {
                removeFolder(guard->privateFolder_);
                guard->privateFolder_.clear();
            }
            if (filter) {
                guard->rulesCompiled(filter.get());
            } else if (waiter->shared) {
                guard->compileRules(false);
            } else {
                guard->rulesUnavailable(error ? error->message : "");
            }
        },
        new Waiter{self_, shared});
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
    // Sent by the context right after it started a process (and its network process,
    // the first time): the new children are this client's.
    struct Adopt {
        WebProcessGuard* guard;
        int id;
    };
    registered.handler = g_signal_connect_data(
        registered.client.context, "initialize-web-extensions",
        G_CALLBACK(+[](WebKitWebContext*, gpointer data) {
            const auto* adopt = static_cast<Adopt*>(data);
            adopt->guard->adoptNewProcesses(adopt->id, ProcessMemoryWatch::children());
        }),
        new Adopt{this, id}, +[](gpointer data, GClosure*) { delete static_cast<Adopt*>(data); },
        GConnectFlags(0));
    std::unique_ptr<Watch> watch(new Watch(self_.lock(), id));
    if (!timer_)
        schedule(0);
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
    // Its processes end with its context; until then they are held to the common limit.
    for (auto& [process, known] : processes_) {
        if (known.owner == id)
            known.owner = 0;
    }
}

unsigned long long WebProcessGuard::Watch::webProcessBytes() const {
    unsigned long long largest = 0;
    for (const auto& [process, known] : guard_->processes_) {
        if (known.owner != id_ || !known.web)
            continue;
        if (const auto measured = ProcessMemoryWatch::measure(process))
            largest = std::max(largest, measured->ownBytes);
    }
    return largest;
}

void WebProcessGuard::adoptNewProcesses(int owner, const std::vector<int>& children) {
    for (const int child : children) {
        if (processes_.count(child) || others_.count(child))
            continue;
        if (const auto process = ProcessMemoryWatch::measure(child)) {
            processes_[child] = {owner, process->kind == ProcessMemoryWatch::Kind::Web, 0};
        } else {
            others_.insert(child);
        }
    }
}

unsigned long long WebProcessGuard::limitOf(const Known& process) const {
    const auto owner = clients_.find(process.owner);
    return owner == clients_.end() ? defaultLimitBytes_ : owner->second.client.limitBytes;
}

// WebKit's own measurement runs in the page's process, which a busy page delays: a page
// allocating fast would get gigabytes past the limit. So the guard measures every WebKit
// process of the program from outside, the more often the nearer one is to its limit or
// while one grows, and ends those beyond it. Only the client whose context started a web
// process hears that it was ended; a network process ended takes what pages parked there
// with it, and its client's pages go on.
void WebProcessGuard::measure() {
    const auto children = ProcessMemoryWatch::children();
    const std::set<int> running(children.begin(), children.end());
    std::erase_if(processes_, [&](const auto& entry) { return !running.count(entry.first); });
    std::erase_if(others_, [&](int id) { return !running.count(id); });
    adoptNewProcesses(0, children);

    bool growing = false;
    std::vector<int> ended;
    for (auto& [id, known] : processes_) {
        const auto process = ProcessMemoryWatch::measure(id);
        if (!process) {
            ended.push_back(id);
            continue;
        }
        // A process first measured is loading its page: it is taken as growing.
        growing = growing || known.bytes == 0 || process->ownBytes > known.bytes + kGrowthBytes;
        known.bytes = process->ownBytes;
        if (process->ownBytes > limitOf(known) && ProcessMemoryWatch::end(id)) {
            ended.push_back(id);
            const auto owner = clients_.find(known.owner);
            if (known.web && owner != clients_.end() && owner->second.client.endedForMemory)
                owner->second.client.endedForMemory();
        }
    }
    for (const int id : ended)
        processes_.erase(id);
    // While one grows, all are measured at the pace of the fastest page.
    auto next = ProcessMemoryWatch::kLatestMeasurement;
    for (const auto& [id, known] : processes_)
        next = std::min(next, ProcessMemoryWatch::nextMeasurement(known.bytes, limitOf(known), growing));
    schedule(static_cast<unsigned>(next.count()));
}

void WebProcessGuard::schedule(unsigned milliseconds) {
    timer_.reset(g_timeout_source_new(milliseconds));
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
