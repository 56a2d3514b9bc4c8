#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace tsd {

// Measures this program's WebKit web processes from outside, through /proc, and ends
// those beyond a memory limit. A page whose script keeps its process busy delays the
// process's own measurement of itself; measured from here it cannot.
class ProcessMemoryWatch {
  public:
    struct Process {
        int id = 0;
        unsigned long long residentBytes = 0;
    };

    // What a process's stat line tells of it.
    struct StatLine {
        std::string_view name;  // as the kernel keeps it: at most 15 characters
        char state = 0;         // 'Z' once it has ended and waits to be reaped
        int parent = 0;
    };

    explicit ProcessMemoryWatch(unsigned long long limitBytes) : limitBytes_(limitBytes) {}

    unsigned long long limitBytes() const { return limitBytes_; }

    // This program's web processes that are still running, with their resident memory.
    std::vector<Process> webProcesses() const;

    // Ends (kills) this program's web processes that are beyond the limit, each only if
    // it is still a running web process of this program right before.
    struct Ended {
        int overLimit = 0;  // how many were beyond the limit
        int ended = 0;      // how many of those it ended
        unsigned long long largestLeftBytes = 0;  // the largest of those within it
    };
    Ended endOverLimit() const;

    // When to measure again, with the largest process within the limit at
    // `largestBytes`: when it could reach the limit at the fastest rate a page takes
    // memory, but soon enough near the limit and at least once a second. Ordinary
    // pages, far below the limit, are measured a few times a second.
    static std::chrono::milliseconds nextMeasurement(unsigned long long largestBytes,
                                                     unsigned long long limitBytes);

    // The processes of `processes` beyond `limitBytes`.
    static std::vector<int> overLimit(const std::vector<Process>& processes,
                                      unsigned long long limitBytes);

    // The ids in the text of a /proc/<id>/task/<id>/children file: numbers apart by
    // spaces. Anything else is skipped; so is a last number cut off when `complete` is
    // false (the text filled the whole read).
    static std::vector<int> parseChildren(std::string_view text, bool complete = true);

    // The name, state and parent in the text of a /proc/<id>/stat file; none when it is
    // not one.
    static std::optional<StatLine> parseStatus(std::string_view text);

    // The resident size, in pages, in the text of a /proc/<id>/statm file (its second
    // number); none when it is not one.
    static std::optional<unsigned long long> parseResidentPages(std::string_view text);

    // Whether a process of this name is one of WebKit's web processes.
    static bool isWebProcessName(std::string_view name);

    // Whether `status` is that of a running web process whose parent is `parent`.
    static bool isRunningWebProcessOf(const StatLine& status, int parent);

  private:
    unsigned long long limitBytes_;
};

}  // namespace tsd
