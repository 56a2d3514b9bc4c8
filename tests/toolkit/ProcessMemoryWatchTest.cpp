#include "toolkit/ProcessMemoryWatch.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tsd {
namespace {

constexpr unsigned long long kMb = 1024 * 1024;

TEST(ProcessMemoryWatch, ReadsTheResidentSizeOnlyFromAWholeStatmLine) {
    const struct {
        const char* text;
        std::optional<unsigned long long> pages;
    } cases[] = {
        {"1000 250 30 5 0 400 0\n", 250},
        {"1000\t250\n", 250},
        {"1000 250", 250},
        {"18446744073709551615 18446744073709551615 0\n", 18446744073709551615ULL},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"1000", std::nullopt},  // cut off
        {"1000 ", std::nullopt},
        {"abc def\n", std::nullopt},
        {"1000 -5 3\n", std::nullopt},
        {"1000 +5 3\n", std::nullopt},
        {"1000 25x0 3\n", std::nullopt},
        {"1000 99999999999999999999999 3\n", std::nullopt},  // beyond any number
        {" 1000 250\n", std::nullopt},
        {"1000  250\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProcessMemoryWatch::parseResidentPages(c.text), c.pages);
    }
    // A NUL inside the text is no separator.
    EXPECT_EQ(ProcessMemoryWatch::parseResidentPages(std::string_view("1000 2\0 50", 10)),
              std::nullopt);
}

TEST(ProcessMemoryWatch, ReadsNameStateAndParentFromAStatLine) {
    const struct {
        const char* text;
        bool valid;
        std::string name;
        char state;
        int parent;
    } cases[] = {
        {"742 (WebKitWebProces) S 720 742 720 0 -1 4194560 2047\n", true, "WebKitWebProces",
         'S', 720},
        {"742 (WebKitWebProces) Z 720", true, "WebKitWebProces", 'Z', 720},
        // A name may hold spaces and parentheses: it ends at the last one.
        {"5 (a) Z 1 (b) R 720 1\n", true, "a) Z 1 (b", 'R', 720},
        {"5 () S 1 1", true, "", 'S', 1},
        {"", false, "", 0, 0},
        {"742 (WebKitWebProces", false, "", 0, 0},  // cut off
        {"742 (WebKitWebProces) S", false, "", 0, 0},
        {"742 (WebKitWebProces) S ", false, "", 0, 0},
        {"742 (x) S -1 1", false, "", 0, 0},
        {"742 (x) S 99999999999 1", false, "", 0, 0},
        {"742 (x) S 7x 1", false, "", 0, 0},
        {"742 (x)  S 720 1", false, "", 0, 0},
        {"742 (x) SS 720 1", false, "", 0, 0},
        {"abc (x) S 720 1", false, "", 0, 0},
        {"(x) S 720 1", false, "", 0, 0},
        {"742 x) S 720 1", false, "", 0, 0},
        {"742 (x S 720 1", false, "", 0, 0},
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

TEST(ProcessMemoryWatch, OnlyRunningWebProcessesOfTheParentAreWatched) {
    using StatLine = ProcessMemoryWatch::StatLine;
    const struct {
        StatLine status;
        bool watched;
    } cases[] = {
        {{"WebKitWebProces", 'S', 720}, true},
        {{"WebKitWebProces", 'R', 720}, true},
        {{"WebKitWebProces", 'Z', 720}, false},  // ended: its id may go to another
        {{"WebKitWebProces", 'X', 720}, false},
        {{"WebKitWebProces", 'S', 721}, false},  // not ours
        {{"WebKitNetworkPr", 'S', 720}, false},
        {{"webkitwebproces", 'S', 720}, false},
        {{"WebKitWeb", 'S', 720}, false},
        {{"", 'S', 720}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status.name) + " " + c.status.state);
        EXPECT_EQ(ProcessMemoryWatch::isRunningWebProcessOf(c.status, 720), c.watched);
    }
}

TEST(ProcessMemoryWatch, ProcessesBeyondTheLimitAreChosen) {
    using P = ProcessMemoryWatch::Process;
    const std::vector<P> processes = {{1, 100}, {2, 101}, {3, ~0ULL}, {4, 0}};
    EXPECT_EQ(ProcessMemoryWatch::overLimit(processes, 100), (std::vector<int>{2, 3}));
    EXPECT_EQ(ProcessMemoryWatch::overLimit(processes, ~0ULL), std::vector<int>{});
    EXPECT_EQ(ProcessMemoryWatch::overLimit({}, 0), std::vector<int>{});
}

// Far below the limit a process is measured a few times a second; the nearer it is,
// the sooner, but never more often than the floor allows.
TEST(ProcessMemoryWatch, MeasuresSoonerNearTheLimit) {
    using std::chrono::milliseconds;
    constexpr unsigned long long kGb = 1024 * kMb;
    const struct {
        unsigned long long largest;
        unsigned long long limit;
        milliseconds next;
    } cases[] = {
        {0, 2 * kGb, milliseconds(333)},        // a page is quickest out of nothing
        {150 * kMb, 2 * kGb, milliseconds(308)},  // an ordinary page
        {1800 * kMb, 2 * kGb, milliseconds(50)},  // near the limit: soon
        {2 * kGb, 2 * kGb, milliseconds(50)},
        {3 * kGb, 2 * kGb, milliseconds(50)},     // beyond it (not ended): soon
        {0, 0, milliseconds(50)},
        {0, 100 * kGb, milliseconds(1000)},       // far below a large limit: once a second
        {0, ~0ULL, milliseconds(1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.largest) + " of " + std::to_string(c.limit));
        EXPECT_EQ(ProcessMemoryWatch::nextMeasurement(c.largest, c.limit), c.next);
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

std::optional<unsigned long long> residentOf(const std::vector<ProcessMemoryWatch::Process>& all,
                                             pid_t process) {
    for (const auto& p : all) {
        if (p.id == process)
            return p.residentBytes;
    }
    return std::nullopt;
}

// Measured from outside, a web process of this program beyond the limit is ended; one
// within it, and a child of another name, are not.
TEST(ProcessMemoryWatch, EndsOnlyItsWebProcessesBeyondTheLimit) {
    Child large("WebKitWebProcess", 96);
    Child small("WebKitWebProcess", 8);
    Child other("someOtherHelper", 96);
    ASSERT_GT(large.id, 0);
    ASSERT_GT(small.id, 0);
    ASSERT_GT(other.id, 0);

    // Until the children have taken their memory.
    std::vector<ProcessMemoryWatch::Process> seen;
    for (int i = 0; i < 300; ++i) {
        seen = ProcessMemoryWatch(0).webProcesses();
        if (residentOf(seen, large.id).value_or(0) >= 96 * kMb &&
            residentOf(seen, small.id).value_or(0) >= 8 * kMb)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(residentOf(seen, large.id).value_or(0), 96 * kMb);
    EXPECT_LT(residentOf(seen, small.id).value_or(~0ULL), 64 * kMb);
    EXPECT_FALSE(residentOf(seen, other.id));

    const auto ended = ProcessMemoryWatch(64 * kMb).endOverLimit();
    EXPECT_EQ(ended.overLimit, 1);
    EXPECT_EQ(ended.ended, 1);
    int status = 0;
    ASSERT_EQ(waitpid(large.id, &status, 0), large.id);
    large.id = 0;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(waitpid(small.id, &status, WNOHANG), 0);  // still running
    EXPECT_EQ(waitpid(other.id, &status, WNOHANG), 0);
}

}  // namespace
}  // namespace tsd
