/*
 * Unit tests pin down how a window's saved frame is captured, written to JSON, read back and sized
 * within the default limits, and how NearestDisplay moves a frame onto a display area. The
 * WindowFrameRecord tests check that capture clamps the size, that toJSON and parse round-trip,
 * that parse rejects any incomplete or wrongly typed record, and that the opening size is clamped.
 * NearestDisplay::place returns nothing when the frame already lies inside some area or there are
 * no areas; otherwise it returns the frame moved onto the nearest area, cut to that area where it
 * is too big.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "browser/NearestDisplay.h"
#include "browser/WindowFrameRecord.h"

using tsd::NearestDisplay;
using tsd::Rect;
using tsd::WindowFrameRecord;

namespace tsd {
// GoogleTest finds this printer by argument-dependent lookup because it sits in Rect's namespace,
// so failing comparisons show the rectangle's four numbers instead of raw bytes.
void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ")";
}
}  // namespace tsd

// The default SizeLimits bound the width below by 950 and both sides above by 32000, as the
// clamped values here show.
TEST(WindowFrameRecord, WritesEveryMemberWithTheSizeWithinTheLimits) {
    const WindowFrameRecord::SizeLimits limits;
    // Position is written as integers and size as floating point, so whole sizes still carry ".0".
    EXPECT_EQ(WindowFrameRecord::capture(10, -20, 1200, 800, true, false, limits).toJSON(),
              R"({"left":10,"top":-20,"width":1200.0,"height":800.0,"maximized":true,"minimized":false})");
    // A width of 500 is raised to the 950 minimum and a height of 40000 is lowered to the 32000
    // maximum.
    const auto small = WindowFrameRecord::capture(0, 0, 500, 40000, false, true, limits);
    EXPECT_EQ(small.width, 950);
    EXPECT_EQ(small.height, 32000);
    // Reading back the written text must give an equal record, clamped sizes included.
    EXPECT_EQ(WindowFrameRecord::parse(small.toJSON()), small);
}

TEST(WindowFrameRecord, ReadsOnlyCompleteNumericRecords) {
    // Builds expected records, with both flags false unless given.
    const auto record = [](std::int64_t left, std::int64_t top, double width, double height,
                           bool maximized = false, bool minimized = false) {
        return WindowFrameRecord{left, top, width, height, maximized, minimized};
    };
    // Each text is paired with the record parse must return, or nullopt when it must be refused.
    const struct Case {
        const char* text;
        std::optional<WindowFrameRecord> expected;
    } cases[] = {
        {R"({"left":1,"top":2,"width":950.0,"height":675.0,"maximized":true,"minimized":true})",
         record(1, 2, 950, 675, true, true)},
        // "maximized" is optional; anything but a Boolean counts as false.
        {R"({"left":1,"top":2,"width":800,"height":600})", record(1, 2, 800, 600)},
        {R"({"left":1,"top":2,"width":800,"height":600,"maximized":"yes"})", record(1, 2, 800, 600)},
        // Any JSON number is taken, cut toward zero.
        {R"({"left":12.7,"top":-12.7,"width":1000.9,"height":7e2})", record(12, -12, 1000, 700)},
        {R"({"left":1,"top":2,"width":800})", std::nullopt},
        {R"({"left":"1","top":2,"width":800,"height":600})", std::nullopt},
        {R"({"left":true,"top":2,"width":800,"height":600})", std::nullopt},
        {R"({"left":null,"top":2,"width":800,"height":600})", std::nullopt},
        {R"({"left":1e300,"top":2,"width":800,"height":600})", std::nullopt},
        {R"({"left":1,"top":2,"width":-3000000000,"height":600})", std::nullopt},
        {R"([1,2,800,600])", std::nullopt},
        {"42", std::nullopt},
        {"", std::nullopt},
        {"{\"left\":1,", std::nullopt},
        {"not json", std::nullopt},
        {(std::string(200, '[') + std::string(200, ']')).c_str(), std::nullopt},
    };
    // The text is streamed into the failure message so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(WindowFrameRecord::parse(c.text), c.expected) << c.text;
}

// The opening size is bounded by the same limits, here a 950 by 675 minimum and a 32000 maximum.
TEST(WindowFrameRecord, OpensAtLeastAtTheMinimumAndAtMostAtTheMaximumSize) {
    const WindowFrameRecord::SizeLimits limits;
    const WindowFrameRecord small{0, 0, 800, 600, false, false};
    EXPECT_EQ(small.openingWidth(limits), 950);
    EXPECT_EQ(small.openingHeight(limits), 675);
    // A width of two billion is capped at 32000 while the height of 1200, already within bounds,
    // is kept.
    const WindowFrameRecord huge{0, 0, 2e9, 1200, false, false};
    EXPECT_EQ(huge.openingWidth(limits), 32000);
    EXPECT_EQ(huge.openingHeight(limits), 1200);
}

TEST(NearestDisplay, KeepsTheFrameOnTheNearestDisplay) {
    // The second display begins where the first one's width ends, at x 1920, so they sit side by
    // side.
    const Rect wide{0, 0, 1920, 1040}, second{1920, 0, 1280, 1000};
    const struct Case {
        const char* what;
        Rect frame;
        double contentWidth, contentHeight;
        std::vector<Rect> areas;
        std::optional<Rect> expected;
    } cases[] = {
        {"inside the first display", {100, 100, 960, 700}, 950, 675, {wide, second}, std::nullopt},
        // Inside the big display although the small one's centre is nearer: it stays.
        {"inside a display that is not the nearest",
         {2000, 0, 950, 675},
         950,
         675,
         {{3000, 0, 200, 200}, {0, 0, 3000, 2000}},
         std::nullopt},
        {"edges touching count as inside", {0, 0, 1920, 1040}, 1910, 1000, {wide}, std::nullopt},
        // Right and bottom edges are placed by the content size, not the frame's.
        {"right and bottom overflow",
         {1500, 800, 960, 700},
         950,
         675,
         {wide},
         Rect{970, 365, 960, 700}},
        {"left of and above", {-100, -50, 960, 700}, 950, 675, {wide}, Rect{0, 0, 960, 700}},
        // Placed against the second display's own edges, not moved onto the first.
        {"wider than the nearest area",
         {1800, 100, 1500, 700},
         1500,
         700,
         {wide, second},
         Rect{1920, 100, 1280, 700}},
        // A content wider or higher than the area would put the window's left or top edge
        // off the area: the frame cut to the area is placed against its edges instead.
        {"wider than the area and sticking out to the right",
         {2500, 100, 1500, 700},
         1500,
         700,
         {wide, second},
         Rect{1920, 100, 1280, 700}},
        {"higher than the area and sticking out at the bottom",
         {100, 600, 960, 32000},
         950,
         32000,
         {wide},
         Rect{100, 0, 960, 1040}},
        {"higher than the area",
         {100, -10, 960, 1200},
         950,
         1190,
         {wide},
         Rect{100, 0, 960, 1040}},
        // Centre distances 1800.75 and 1800.25 are both 1800: the first display wins.
        {"a tie after cutting to whole points",
         {1000.25, 1200.5, 1000, 200},
         1000,
         200,
         {{0, 0, 1000, 1000}, {2000, 0, 1000, 1000}},
         Rect{0, 800, 1000, 200}},
        {"no displays", {-5000, -5000, 960, 700}, 950, 675, {}, std::nullopt},
    };
    // An empty result means the frame already fits and the caller leaves the window where it is.
    for (const auto& c : cases)
        EXPECT_EQ(NearestDisplay::place(c.frame, c.contentWidth, c.contentHeight, c.areas),
                  c.expected)
            << c.what;
}
