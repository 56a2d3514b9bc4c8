#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "toolkit/FileDescriptor.h"

namespace tsd {

// Measures this program's WebKit processes from outside, through /proc, and ends them. A
// page whose script keeps its process busy delays the process's own measurement of
// itself; measured from here it cannot.
//
// A process's memory is what it holds of its own (anonymous memory, resident or swapped
// out), which is what WebKit's own limit counts: the libraries and fonts it shares with
// every other process are not its page's doing.
class ProcessMemoryWatch {
  public:
    enum class Kind { Web, Network };

    struct Process {
        int id = 0;
        Kind kind = Kind::Web;
        unsigned long long ownBytes = 0;
    };

    // What a process's status file tells of it.
    struct ProcessStatus {
        std::string_view name;  // as the kernel keeps it: at most 15 characters
        char state = 0;         // 'Z' once it has ended and waits to be reaped
        int parent = 0;
        unsigned long long ownBytes = 0;  // resident anonymous memory plus swap
    };

    // The processes where this program's WebKit processes are: the ones it started, and,
    // where WebKit starts them in a sandbox (bwrap), the ones each sandbox started, through
    // at most kSandboxDepth sandboxes and at most kMostProcesses in all. None when /proc
    // cannot be read. The processes in `known` are taken as WebKit's, not looked into.
    static std::optional<std::vector<int>> candidates(const std::set<int>& known = {});

    // The same walk over any tree of processes from `self`: `childrenOf` lists the ids a
    // process started (none when they cannot be read), `isSandbox` tells a sandbox.
    using ChildrenOf = std::function<std::optional<std::vector<int>>(int id)>;
    using IsSandbox = std::function<bool(int id)>;
    static std::optional<std::vector<int>> candidatesUnder(int self, const ChildrenOf& childrenOf,
                                                           const IsSandbox& isSandbox);
    static constexpr int kSandboxDepth = 3;
    static constexpr std::size_t kMostProcesses = 1024;

    // The process `id` measured now; none when it is no longer a running WebKit process of
    // this program (its child, or a sandbox's that is).
    static std::optional<Process> measure(int id);

    // One process, held by a descriptor where the kernel gives one: the process's id may
    // go to another process once it has ended, the descriptor never does.
    class Handle {
      public:
        explicit Handle(int id);
        // Whether the process held has ended (so its id may now be another's). Without a
        // descriptor, whether the id is no running WebKit process of this program.
        bool ended() const;
        // Kills the process held if it is still a running WebKit process of this program.
        bool end() const;

      private:
        int id_;
        FileDescriptor fd_;
    };

    // The longest wait between two measurements.
    static constexpr std::chrono::milliseconds kLatestMeasurement{1000};

    // When to measure again, the largest process at `largestBytes`: at least once a
    // second; sooner the nearer it is to the limit, at the rate a page takes memory at
    // the fastest while any process grows, or a slower rate while none does.
    static std::chrono::milliseconds nextMeasurement(unsigned long long largestBytes,
                                                     unsigned long long limitBytes, bool growing);

    // The ids in the text of a /proc/<id>/task/<id>/children file: numbers apart by
    // spaces. Anything else is skipped; so is a last number cut off when `complete` is
    // false (the text filled the whole read).
    static std::vector<int> parseChildren(std::string_view text, bool complete = true);

    // The text of a /proc/<id>/status file; none when a field is missing or not a number.
    // A process with no memory of its own (a kernel thread, one that has ended) has no
    // RssAnon line and measures 0.
    static std::optional<ProcessStatus> parseStatus(std::string_view text);

    // Which of WebKit's processes a process of this name is, if any.
    static std::optional<Kind> kindOfName(std::string_view name);

    // Whether `status` is that of a running WebKit process whose parent is `parent`.
    static bool isRunningWebKitProcessOf(const ProcessStatus& status, int parent);
};

}  // namespace tsd
