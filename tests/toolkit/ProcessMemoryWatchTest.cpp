#include "toolkit/ProcessMemoryWatch.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/WebKitProcesses.h"

namespace tsd {
namespace {

constexpr unsigned long long kMb = 1024 * 1024;

// A status file as the kernel writes it, with the given lines in place of the usual ones.
std::string statusText(const std::string& name = "Name:\tWebKitWebProces\n",
                       const std::string& state = "State:\tS (sleeping)\n",
                       const std::string& parent = "PPid:\t720\n",
                       const std::string& memory = "RssAnon:\t   67584 kB\nVmSwap:\t    1024 kB\n") {
    return name + "Umask:\t0022\n" + state + "Tgid:\t742\nNgid:\t0\nPid:\t742\n" + parent +
           "TracerPid:\t0\nVmPeak:\t 5000000 kB\nVmRSS:\t  217088 kB\n" + memory +
           "RssFile:\t  146432 kB\nRssShmem:\t    3072 kB\nThreads:\t19\n";
}

// What counts is the process's own memory, resident or swapped out: not the libraries
// and fonts it shares with every other process, which make most of an idle one's
// resident size.
TEST(ProcessMemoryWatch, ReadsNameStateParentAndOwnMemoryFromAStatusFile) {
    const struct {
        std::string text;
        bool valid;
        std::string name;
        char state;
        int parent;
        unsigned long long own;
    } cases[] = {
        {statusText(), true, "WebKitWebProces", 'S', 720, (67584 + 1024) * 1024ULL},
        {statusText("Name:\tWebKitNetworkPr\n", "State:\tZ (zombie)\n", "PPid:\t1\n", ""), true,
         "WebKitNetworkPr", 'Z', 1, 0},  // ended: no memory of its own
        // A name may hold any character but a line end, colons and spaces included.
        {statusText("Name:\ta: b\\nc\n"), true, "a: b\\nc", 'S', 720, 68608 * 1024ULL},
        {statusText("Name:\t\n"), true, "", 'S', 720, 68608 * 1024ULL},
        {statusText("Name:\tx\n", "State:\tR (running)\n", "PPid:\t720\n",
                    "RssAnon:\t18014398509481983 kB\nVmSwap:\t18014398509481983 kB\n"),
         true, "x", 'R', 720, ~0ULL},  // beyond any number of bytes: the most
        {"Name:\tx\nState:\tS\nPPid:\t7", true, "x", 'S', 7, 0},  // the least there is
        {"", false, "", 0, 0, 0},
        {statusText(""), false, "", 0, 0, 0},                     // no name
        {statusText("Name: x\n"), false, "", 0, 0, 0},
        {statusText("Name:\tx\n", ""), false, "", 0, 0, 0},       // no state
        {statusText("Name:\tx\n", "State:\t\n"), false, "", 0, 0, 0},
        {statusText("Name:\tx\n", "State:\t R\n"), false, "", 0, 0, 0},
        {statusText("Name:\tx\n", "State:\tS\n", ""), false, "", 0, 0, 0},  // no parent
        {statusText("Name:\tx\n", "State:\tS\n", "PPid:\t-1\n"), false, "", 0, 0, 0},
        {statusText("Name:\tx\n", "State:\tS\n", "PPid:\t99999999999\n"), false, "", 0, 0, 0},
        {statusText("Name:\tx\n", "State:\tS\n", "PPid:\t7x\n"), false, "", 0, 0, 0},
        {statusText("Name:\tx\n", "State:\tS\n", "PPid:\t720\n", "RssAnon:\t12\n"), false, "", 0,
         0, 0},
        {statusText("Name:\tx\n", "State:\tS\n", "PPid:\t720\n", "RssAnon:\t1 MB\n"), false, "",
         0, 0, 0},
        {statusText("Name:\tx\n", "State:\tS\n", "PPid:\t720\n", "VmSwap:\t-5 kB\n"), false, "",
         0, 0, 0},
        {statusText("Name:\tx\n", "State:\tS\n", "PPid:\t720\n",
                    "RssAnon:\t99999999999999999999999 kB\n"),
         false, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto status = ProcessMemoryWatch::parseStatus(c.text);
        ASSERT_EQ(status.has_value(), c.valid);
        if (!status)
            continue;
        EXPECT_EQ(status->name, c.name);
        EXPECT_EQ(status->state, c.state);
        EXPECT_EQ(status->parent, c.parent);
        EXPECT_EQ(status->ownBytes, c.own);
    }
}

TEST(ProcessMemoryWatch, ReadsOnlyWholeIdsFromAChildrenList) {
    const struct {
        const char* text;
        bool complete;
        std::vector<int> ids;
    } cases[] = {
        {"742 734 ", true, {742, 734}},
        {"742 734", true, {742, 734}},
        {"", true, {}},
        {"   \n", true, {}},
        {"742 x34 0 -5 99999999999 7e2 734 ", true, {742, 734}},
        // The read filled its buffer: the last id may be cut off.
        {"742 73", false, {742}},
        {"742 734 ", false, {742, 734}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProcessMemoryWatch::parseChildren(c.text, c.complete), c.ids);
    }
}

TEST(ProcessMemoryWatch, OnlyRunningWebKitProcessesOfTheParentAreWatched) {
    using Status = ProcessMemoryWatch::ProcessStatus;
    const struct {
        Status status;
        bool watched;
    } cases[] = {
        {{"WebKitWebProces", 'S', 720}, true},
        {{"WebKitWebProces", 'R', 720}, true},
        {{"WebKitNetworkPr", 'S', 720}, true},
        {{"WebKitWebProces", 'Z', 720}, false},  // ended: its id may go to another
        {{"WebKitWebProces", 'X', 720}, false},
        {{"WebKitWebProces", 'S', 721}, false},  // not ours
        {{"webkitwebproces", 'S', 720}, false},
        {{"WebKitWeb", 'S', 720}, false},
        {{"WebKitGPUProces", 'S', 720}, false},
        {{"", 'S', 720}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status.name) + " " + c.status.state);
        EXPECT_EQ(ProcessMemoryWatch::isRunningWebKitProcessOf(c.status, 720), c.watched);
    }
}

// WebKit's processes are the program's children, or, sandboxed, a sandbox's (bwrap starts
// another bwrap that starts WebKit's process and, beside it, a bus proxy). The walk looks
// through sandboxes only, and no further and at no more processes than its bounds,
// whatever the tree.
TEST(ProcessMemoryWatch, LooksForWebKitProcessesThroughSandboxesOnly) {
    using Tree = std::map<int, std::vector<int>>;  // a process and the ones it started
    const std::size_t most = ProcessMemoryWatch::kMostProcesses;
    std::vector<int> many;
    for (int i = 0; i < static_cast<int>(most) + 100; ++i)
        many.push_back(1000 + i);
    const struct {
        const char* name;
        Tree tree;
        std::set<int> sandboxes;
        std::optional<std::vector<int>> found;
    } cases[] = {
        {"children", {{1, {10, 11}}, {10, {12}}}, {}, std::vector<int>{10, 11}},
        {"no children", {{1, {}}}, {}, std::vector<int>{}},
        {"the program's children cannot be read", {}, {}, std::nullopt},
        {"WebKit's sandbox", {{1, {10, 20}}, {20, {21}}, {21, {22, 23}}}, {20, 21},
         std::vector<int>{10, 22, 23}},
        {"a sandbox whose children cannot be read", {{1, {10, 20}}}, {20}, std::vector<int>{10}},
        {"sandboxes deeper than the bound",
         {{1, {30}}, {30, {31}}, {31, {32}}, {32, {33}}, {33, {34}}}, {30, 31, 32, 33, 34},
         std::vector<int>{33}},
        {"sandboxes in a ring (ids taken again meanwhile)", {{1, {40}}, {40, {41}}, {41, {40}}},
         {40, 41}, std::vector<int>{41}},
        {"more processes than the bound", {{1, many}}, {},
         std::vector<int>(many.begin(), many.begin() + static_cast<long>(most))},
        {"sandboxes without end", {{1, many}}, std::set<int>(many.begin(), many.end()),
         std::vector<int>{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        const auto found = ProcessMemoryWatch::candidatesUnder(
            1,
            [&](int id) -> std::optional<std::vector<int>> {
                ++asked;
                const auto it = c.tree.find(id);
                if (it == c.tree.end())
                    return std::nullopt;
                return it->second;
            },
            [&](int id) { return c.sandboxes.count(id) > 0; });
        EXPECT_EQ(found, c.found);
        EXPECT_LE(asked, static_cast<int>(most) + 1);
    }
}

// While nothing grows, a process far below the limit is measured about once a second; while
// one grows, as often as the fastest page could reach the limit; near the limit, soon,
// but never more often than the floor allows.
TEST(ProcessMemoryWatch, MeasuresSoonerNearTheLimitAndWhileMemoryGrows) {
    using std::chrono::milliseconds;
    constexpr unsigned long long kGb = 1024 * kMb;
    const struct {
        unsigned long long largest;
        unsigned long long limit;
        bool growing;
        milliseconds next;
    } cases[] = {
        {66 * kMb, 2 * kGb, false, milliseconds(967)},   // an ordinary page, idle
        {66 * kMb, 512 * kMb, false, milliseconds(217)},  // on a small machine
        {1800 * kMb, 2 * kGb, false, milliseconds(121)},  // near the limit: sooner
        {0, 2 * kGb, true, milliseconds(333)},           // a page is quickest out of nothing
        {150 * kMb, 2 * kGb, true, milliseconds(308)},
        {1800 * kMb, 2 * kGb, true, milliseconds(50)},
        {2 * kGb, 2 * kGb, false, milliseconds(50)},
        {3 * kGb, 2 * kGb, false, milliseconds(50)},  // beyond it (not ended): soon
        {0, 0, true, milliseconds(50)},
        {0, 100 * kGb, true, milliseconds(1000)},  // far below a large limit: once a second
        {0, ~0ULL, true, milliseconds(1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.largest) + " of " + std::to_string(c.limit) +
                     (c.growing ? ", growing" : ""));
        EXPECT_EQ(ProcessMemoryWatch::nextMeasurement(c.largest, c.limit, c.growing), c.next);
    }
}

// A child of this program under the given name, holding `mb` of memory until it is
// killed; killed and reaped at the end of the test at the latest.
struct Child {
    Child(const char* name, std::size_t mb) : id(fork()) {
        if (id != 0)
            return;
        prctl(PR_SET_NAME, name);
        // Every page written, through a pointer the compiler may not see through.
        volatile char* bytes = static_cast<char*>(std::malloc(mb * kMb));
        for (std::size_t i = 0; bytes && i < mb * kMb; i += 4096)
            bytes[i] = 1;
        for (;;)
            pause();
    }
    ~Child() {
        if (id <= 0)
            return;
        kill(id, SIGKILL);
        int status = 0;
        waitpid(id, &status, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t id;
};

std::optional<unsigned long long> ownOf(const std::vector<ProcessMemoryWatch::Process>& all,
                                        pid_t process) {
    for (const auto& p : all) {
        if (p.id == process)
            return p.ownBytes;
    }
    return std::nullopt;
}

// Measured from outside, the WebKit processes of this program show their own memory, and
// only they can be ended; a child of another name is neither measured nor ended.
TEST(ProcessMemoryWatch, MeasuresAndEndsOnlyItsWebKitProcesses) {
    Child web("WebKitWebProcess", 96);
    Child network("WebKitNetworkProcess", 8);
    Child other("someOtherHelper", 96);
    ASSERT_GT(web.id, 0);
    ASSERT_GT(network.id, 0);
    ASSERT_GT(other.id, 0);

    // Until the children have taken their memory.
    std::vector<ProcessMemoryWatch::Process> seen;
    for (int i = 0; i < 300; ++i) {
        seen = test::webKitProcesses();
        if (ownOf(seen, web.id).value_or(0) >= 96 * kMb &&
            ownOf(seen, network.id).value_or(0) >= 8 * kMb)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(ownOf(seen, web.id).value_or(0), 96 * kMb);
    EXPECT_LT(ownOf(seen, web.id).value_or(0), 120 * kMb);
    EXPECT_LT(ownOf(seen, network.id).value_or(~0ULL), 32 * kMb);
    EXPECT_EQ(ProcessMemoryWatch::measure(network.id)->kind, ProcessMemoryWatch::Kind::Network);
    EXPECT_FALSE(ownOf(seen, other.id));
    EXPECT_FALSE(ProcessMemoryWatch::measure(other.id));

    EXPECT_FALSE(test::endWebKitProcess(other.id));
    EXPECT_TRUE(test::endWebKitProcess(web.id));
    int status = 0;
    ASSERT_EQ(waitpid(web.id, &status, 0), web.id);
    web.id = 0;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(waitpid(network.id, &status, WNOHANG), 0);  // still running
    EXPECT_EQ(waitpid(other.id, &status, WNOHANG), 0);
}

}  // namespace
}  // namespace tsd
