#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/GLibDeleters.h"
#include "toolkit/ProcessMemoryWatch.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;
typedef struct _GSource GSource;

namespace tsd::ui {

// What stands between the program and the pages it shows, once for the whole program: the
// content rules that keep every page from local files, compiled once, and one watch over
// the memory of all of the program's WebKit processes, which ends those beyond their
// limit and tells the viewer whose process it was. UI thread only.
class WebProcessGuard {
  public:
    // The program's guard: made with the first viewer, gone once the last has gone and the
    // processes it watches have ended.
    static std::shared_ptr<WebProcessGuard> shared();

    ~WebProcessGuard();
    WebProcessGuard(const WebProcessGuard&) = delete;
    WebProcessGuard& operator=(const WebProcessGuard&) = delete;

    // A viewer, as the guard knows it.
    struct Client {
        // The viewer's own context: the processes it starts are the viewer's.
        WebKitWebContext* context = nullptr;
        unsigned long long limitBytes = 0;
        // Its web process was ended for taking more than the limit.
        std::function<void()> endedForMemory;
        // Called once with the content rules, or with none when none could be had: then the
        // viewer must show no page that could reach a local file.
        std::function<void(WebKitUserContentFilter* rules)> rulesReady;
    };

    // Watches a client's processes for as long as it is kept. Made before the context
    // starts any process.
    class Watch {
      public:
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        // The memory of the client's largest web process, measured now.
        unsigned long long webProcessBytes() const;
        // Whether the guard has just ended, for its memory, a web process it could not tell
        // the owner of; answers true once for each. A client whose process ended as in a
        // crash asks: that was probably the one.
        bool takeUnownedEnding();

      private:
        friend class WebProcessGuard;
        Watch(std::shared_ptr<WebProcessGuard> guard, int id) : guard_(std::move(guard)), id_(id) {}
        std::shared_ptr<WebProcessGuard> guard_;
        int id_;
    };
    std::unique_ptr<Watch> watch(Client client);

    // Where the rules are compiled first: a folder of the user's cache that every run
    // shares.
    static std::filesystem::path rulesFolder();

    // A process the guard stopped watching, and why: so that the program's own checks can
    // tell an ending of the guard's from one of WebKit's.
    struct Ending {
        int process = 0;
        ProcessMemoryWatch::Kind kind = ProcessMemoryWatch::Kind::Web;
        // Ended by the guard for taking more than its limit; otherwise it ended by itself or
        // by another's hand.
        bool overLimit = false;
        unsigned long long bytes = 0;       // as last measured
        unsigned long long limitBytes = 0;  // what it was held to
    };
    // The last kMostEndings, of every guard of the program, oldest first.
    static std::vector<Ending> endings();
    static constexpr std::size_t kMostEndings = 256;

  private:
    WebProcessGuard();
    struct Registered {
        Client client;
        unsigned long handler = 0;  // the context's signal that a process starts
    };
    struct Known {
        ProcessMemoryWatch::Handle handle;
        int owner = 0;  // the client whose context started it; 0 when not known or gone
        bool web = true;
        unsigned long long bytes = 0;
        // The limit of the client it was given to, kept after that client has gone; 0 for
        // one no client was known to start, held to the smallest limit of the live clients.
        unsigned long long limitBytes = 0;
    };
    // A client's context said it starts a web process, which may not have appeared yet.
    struct Claim {
        int client = 0;
        std::chrono::steady_clock::time_point at;
    };
    void forget(int id);
    void claim(int client);
    std::vector<int> running();
    void adoptNewProcesses(const std::vector<int>& running, bool nobodys = false);
    int ownerOfNewWebProcess();
    struct Adoption {
        int owner = 0;
        unsigned long long limitBytes = 0;  // 0: the owner's; for kNobody, as for none
    };
    Adoption ownerOfNewNetworkProcess();
    bool hasNetworkProcess(int client) const;
    void forgetProcesses(const std::vector<int>& ids, bool overLimit);
    void measure();
    void schedule(std::chrono::milliseconds next);
    void compileRules(bool shared);
    void rulesCompiled(WebKitUserContentFilter* rules);
    void rulesUnavailable(const char* why);
    unsigned long long limitOf(const Known& process) const;
    unsigned long long smallestLimit() const;

    std::weak_ptr<WebProcessGuard> self_;
    // Held by itself while no client is left and processes it watches still run: a page's
    // script may go on after its viewer has gone.
    std::shared_ptr<WebProcessGuard> lingering_;
    std::map<int, Registered> clients_;
    int lastClient_ = 0;
    std::map<int, Known> processes_;
    // Processes the guard has ended that may not have gone yet (a large one takes a while
    // to): not taken for new ones, which would take a client's claim.
    std::map<int, ProcessMemoryWatch::Handle> ending_;
    std::deque<Claim> claims_;
    // Clients whose network process has ended, in that order: WebKit starts another when
    // the client's pages next need one, without a word. kNobody stands for a client not
    // known, whose network process no client was known to start.
    std::deque<int> restarts_;
    static constexpr int kNobody = 0;
    // What the log has been told, once each.
    bool toldClaimUnmatched_ = false;
    bool toldProcessesUnreadable_ = false;
    std::optional<std::chrono::steady_clock::time_point> unownedEnding_;
    unsigned long long defaultLimitBytes_;
    std::unique_ptr<GSource, SourceDestroy> timer_;

    enum class Rules { Compiling, Ready, Unavailable };
    Rules rules_ = Rules::Compiling;
    std::unique_ptr<WebKitUserContentFilter, void (*)(WebKitUserContentFilter*)> filter_;
};

}  // namespace tsd::ui
