/*
 * Tests HierarchicalListBox in a shown window: keyboard movement, expansion and collapse, clicks
 * on rows and on the disclosure widget, painting through the paint callbacks, and when its scroll
 * bar shows. The Shown fixture builds the rows, records expansion and selection callbacks as
 * strings, and sends synthetic key events to the list's canvas. CellGraphics is also tested on its
 * own: very long and malformed text is drawn into image surfaces and the pixels compared, while
 * loggedWarnings counts GTK and Pango warnings raised meanwhile.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <pangomm/layout.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/MainLoop.h"
#include "support/Pixels.h"
#include "support/PointerEvents.h"
#include "toolkit/ui/Graphics.h"
#include "toolkit/ui/HierarchicalListBox.h"

namespace tsd::ui {
namespace {

constexpr int kRowHeight = 28;
constexpr int kWidth = 200;
// Five rows fill the height exactly, so five rows need no scroll bar and six or more do.
constexpr int kHeight = 5 * kRowHeight;

// A list of `count` top-level rows "r0", "r1" ... in a shown window. Row "r1" expands to
// "c0" and "c1".
struct Shown {
    Gtk::Window window;
    HierarchicalListBox list{kRowHeight};
    std::vector<std::string> events;

    explicit Shown(int count) {
        // Children are added while the row expands, so they show one level below r1 as .c0 and
        // .c1.
        list.RowExpanded = [this](HierarchicalListBox& l, std::int64_t row) {
            events.push_back("expanded " + l.CellTextAt(row));
            if (l.CellTextAt(row) == "r1") {
                l.AddRow("c0");
                l.AddRow("c1");
            }
        };
        list.SelectionChanged = [this](HierarchicalListBox& l) {
            events.push_back("selected " + std::to_string(l.SelectedRowIndex()));
        };
        for (int i = 0; i < count; ++i) {
            list.AddRow("r" + std::to_string(i));
            // Only r1 gets a disclosure widget.
            list.RowExpandableAt(list.LastAddedRowIndex(), i == 1);
        }
        window.set_default_size(kWidth, kHeight);
        window.add(list);
        window.show_all();
        // Waits until the canvas has the full height and runs the loop 50 ms more, then gives it
        // the focus so it takes key events.
        test::runLoopUntil([&] { return list.canvas().get_allocated_height() == kHeight; });
        test::runLoopFor(std::chrono::milliseconds(50));
        list.canvas().grab_focus();
    }
    bool key(guint keyval) {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        // The event holds a reference to its window, which gdk_event_free releases along with the
        // event.
        event->key.window = GDK_WINDOW(g_object_ref(list.canvas().get_window()->gobj()));
        event->key.keyval = keyval;
        // event() answers whether some handler took the key.
        const bool handled = list.canvas().event(event);
        gdk_event_free(event);
        return handled;
    }
    std::string rows() const {
        std::string out;
        for (std::int64_t i = 0; i <= list.LastRowIndex(); ++i)
            out += (i ? " " : "") + std::string(list.RowDepthAt(i), '.') + list.CellTextAt(i);
        return out;
    }
};

// Warnings and criticals logged so far by `domain`. GTK and Pango log through the
// structured writer, which a program sets once: the first call puts the counter in place.
int loggedWarnings(const std::string& domain) {
    static std::map<std::string, int> counts;
    // The static initialiser runs once, so the writer is set only on the first call; later calls
    // only read the counts.
    static const bool counting = [] {
        g_log_set_writer_func(
            [](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
                for (gsize i = 0; i < count; ++i) {
                    // A negative length marks a nul-terminated string value; only warnings and
                    // criticals are counted, grouped by their domain.
                    if (std::string_view(fields[i].key) == "GLIB_DOMAIN" && fields[i].length < 0 &&
                        (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)))
                        ++counts[static_cast<const char*>(fields[i].value)];
                }
                // Each message is still handed to GLib's default writer, so the output is
                // unchanged.
                return g_log_writer_default(level, fields, count, nullptr);
            },
            nullptr, nullptr);
        return true;
    }();
    return counting ? counts[domain] : 0;
}

TEST(HierarchicalListBox, MovesThroughTheRowsWithTheKeys) {
    struct Case {
        const char* name;
        std::int64_t selected;
        guint keyval;
        bool handled;
        std::int64_t selectedAfter;
        const char* rows;
    };
    // Each case starts from a fresh three-row list, where `selected` -1 means no selection. Keys
    // the list doesn't handle answer false, so they can go on to other widgets.
    const Case cases[] = {
        {"down", 0, GDK_KEY_Down, true, 1, "r0 r1 r2"},
        {"down on the last row stays", 2, GDK_KEY_Down, true, 2, "r0 r1 r2"},
        {"down without selection takes the first", -1, GDK_KEY_Down, true, 0, "r0 r1 r2"},
        {"up", 2, GDK_KEY_Up, true, 1, "r0 r1 r2"},
        {"end", 0, GDK_KEY_End, true, 2, "r0 r1 r2"},
        {"right expands", 1, GDK_KEY_Right, true, 1, "r0 r1 .c0 .c1 r2"},
        {"right on a plain row is not the list's", 0, GDK_KEY_Right, false, 0, "r0 r1 r2"},
        {"tab moves the focus on", 0, GDK_KEY_Tab, false, 0, "r0 r1 r2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown(3);
        shown.list.SelectedRowIndex(c.selected);
        EXPECT_EQ(shown.key(c.keyval), c.handled);
        EXPECT_EQ(shown.list.SelectedRowIndex(), c.selectedAfter);
        EXPECT_EQ(shown.rows(), c.rows);
    }
}

TEST(HierarchicalListBox, LeftCollapsesThenGoesToTheParentRow) {
    Shown shown(3);
    shown.list.SelectedRowIndex(1);
    shown.key(GDK_KEY_Right);
    shown.key(GDK_KEY_Down);
    shown.key(GDK_KEY_Down);
    EXPECT_EQ(shown.list.CellTextAt(shown.list.SelectedRowIndex()), "c1");
    // On a child row, Left goes to its parent row first; the second Left collapses it, and the
    // event list shows this adds no callback.
    shown.key(GDK_KEY_Left);
    EXPECT_EQ(shown.list.SelectedRowIndex(), 1);
    shown.key(GDK_KEY_Left);
    EXPECT_EQ(shown.rows(), "r0 r1 r2");
    // Selecting in code reports the selection too, as the first entry shows.
    EXPECT_EQ(shown.events, (std::vector<std::string>{"selected 1", "expanded r1", "selected 2",
                                                      "selected 3", "selected 1"}));
}

TEST(HierarchicalListBox, AKeyHandlerThatAnswersTrueStopsTheList) {
    Shown shown(3);
    std::vector<std::string> keys;
    // Each key arrives as the one-character string in the list checked at the end; answering true
    // for Down keeps the list from moving the selection.
    shown.list.KeyDown = [&](HierarchicalListBox&, const std::string& key) {
        keys.push_back(key);
        return key[0] == HierarchicalListBox::kKeyDown;
    };
    shown.list.SelectedRowIndex(0);
    EXPECT_TRUE(shown.key(GDK_KEY_Down));
    EXPECT_EQ(shown.list.SelectedRowIndex(), 0);
    // Answering false leaves Up to the list, which handles it, so the key still answers true.
    EXPECT_TRUE(shown.key(GDK_KEY_Up));  // left to the list: handled there
    shown.key(GDK_KEY_Return);
    shown.key(GDK_KEY_space);
    shown.key(GDK_KEY_Left);
    shown.key(GDK_KEY_Right);
    shown.key(GDK_KEY_a);
    EXPECT_EQ(keys, (std::vector<std::string>{"\x1F", "\x1E", "\r", " ", "\x1C", "\x1D", "a"}));
}

TEST(HierarchicalListBox, ClicksSelectRowsAndToggleTheDisclosureWidget) {
    Shown shown(3);
    // Row 1's widget frame; the clicks land 8 points in from its left edge, at the row's vertical
    // middle.
    const Gdk::Rectangle widget = shown.list.disclosureFrame(1);
    const double y = kRowHeight + kRowHeight / 2.0;
    test::deliverButton(shown.list.canvas(), GDK_BUTTON_PRESS, 1, widget.get_x() + 8, y);
    EXPECT_EQ(shown.rows(), "r0 r1 .c0 .c1 r2");
    // Toggling the widget expands the row without selecting it.
    EXPECT_EQ(shown.list.SelectedRowIndex(), -1);
    test::deliverButton(shown.list.canvas(), GDK_BUTTON_PRESS, 1, 100, 3 * kRowHeight + 1);
    // Row 3 is c1 after the expansion.
    EXPECT_EQ(shown.list.SelectedRowIndex(), 3);
    test::deliverButton(shown.list.canvas(), GDK_BUTTON_PRESS, 1, widget.get_x() + 8, y);
    EXPECT_EQ(shown.rows(), "r0 r1 r2");
    // After the collapse three rows remain, so slot 4 lies below the last and the click clears the
    // selection, as the final "selected -1" shows.
    test::deliverButton(shown.list.canvas(), GDK_BUTTON_PRESS, 1, 100, 4 * kRowHeight + 1);
    EXPECT_EQ(shown.events, (std::vector<std::string>{"expanded r1", "selected 3", "selected -1"}));
}

// The rows in view, each painted by the painters or by the list; nothing else is asked.
TEST(HierarchicalListBox, PaintsOnlyTheRowsInViewAndTheSlotsBelowTheLast) {
    const Color band(0x2596BE), selected(0xFFFFFF), below(0x123456), text(0xFF0000),
        widget(0x00FF00);
    struct Case {
        const char* name;
        int rows;
        std::int64_t scrollTo;
        std::vector<std::int64_t> backgrounds;  // the rows asked for a background, in order
    };
    // The 140-point view holds five 28-point slots. The long list asks only for rows 500 to 504;
    // the short and empty lists ask for every slot, numbering the empty slots past the last row.
    const Case cases[] = {
        {"a long list scrolled to its middle", 1000, 500, {500, 501, 502, 503, 504}},
        {"a short list paints its empty area by row slots", 2, 0, {0, 1, 2, 3, 4}},
        {"an empty list", 0, 0, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown(c.rows);
        auto& list = shown.list;
        if (c.rows > 1)
            list.RowExpandedAt(1, true);
        list.ScrollPosition(c.scrollTo);
        std::vector<std::int64_t> backgrounds;
        std::set<std::int64_t> texts, widgets;
        list.PaintCellBackground = [&](HierarchicalListBox& l, CellGraphics& g, std::int64_t row,
                                       std::int64_t) {
            backgrounds.push_back(row);
            EXPECT_EQ(g.height(), kRowHeight);
            // Slots below the last row, selected rows and other rows each get their own colour, so
            // the pixel checks can tell them apart.
            Graphics::setColor(g.context(), row > l.LastRowIndex() ? below
                                            : l.RowSelectedAt(row) ? selected
                                                                   : band);
            Graphics::fillRectangle(g.context(), 0, 0, g.width(), g.height());
            return true;
        };
        list.PaintDisclosureWidget = [&](HierarchicalListBox& l, CellGraphics& g, std::int64_t row,
                                         double& x, double& y, double& w, double& h) {
            widgets.insert(row);
            EXPECT_EQ(Gdk::Rectangle(x, y, w, h), l.disclosureFrame(row));
            Graphics::setColor(g.context(), widget);
            Graphics::fillRectangle(g.context(), x, y, w, h);
            return true;
        };
        list.PaintCellText = [&](HierarchicalListBox& l, CellGraphics& g, std::int64_t row,
                                 std::int64_t column, double x, double y) {
            texts.insert(row);
            EXPECT_EQ(column, 0);
            EXPECT_EQ(x, l.textLeft(row));
            EXPECT_GT(y, 0);
            EXPECT_LT(y, kRowHeight);
            Graphics::setColor(g.context(), text);
            Graphics::fillRectangle(g.context(), x, 0, 2, g.height());
            return true;
        };
        if (c.rows > 0)
            list.SelectedRowIndex(c.scrollTo);
        auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
        list.paint(Cairo::Context::create(surface), kWidth, kHeight);

        EXPECT_EQ(backgrounds, c.backgrounds);
        for (std::size_t slot = 0; slot < c.backgrounds.size(); ++slot) {
            const std::int64_t row = c.backgrounds[slot];
            const int top = int(slot) * kRowHeight;
            const Color expected = row > list.LastRowIndex() ? below
                                   : list.RowSelectedAt(row) ? selected
                                                             : band;
            // Five points from the right edge and one below the slot's top, where neither the text
            // stripe nor the widget is drawn, the background colour must show.
            EXPECT_EQ(test::colorAt(surface, kWidth - 5, top + 1), expected) << "row " << row;
            EXPECT_EQ(texts.count(row), row <= list.LastRowIndex() ? 1u : 0u) << "row " << row;
            if (row <= list.LastRowIndex()) {
                // The text painter's two-point stripe at textLeft must show 14 points into the
                // slot.
                EXPECT_EQ(test::colorAt(surface, int(list.textLeft(row)), top + 14), text);
                // Disclosure widgets are painted only for rows that can expand.
                EXPECT_EQ(widgets.count(row), list.RowExpandableAt(row) ? 1u : 0u);
            }
        }
    }
}

TEST(HierarchicalListBox, ShowsItsScrollBarOnlyWhileTheRowsDoNotFit) {
    Shown shown(5);
    auto* scrollBar = shown.list.get_children().back();
    EXPECT_FALSE(scrollBar->get_visible());
    shown.list.RowExpandedAt(1, true);
    test::runLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(scrollBar->get_visible());
    shown.list.SelectedRowIndex(6);  // selecting scrolls the row into view
    // The seven rows are r0 r1 c0 c1 r2 r3 r4; row 6 becomes the last of five visible rows, so the
    // top row is 6 - 4 = 2.
    EXPECT_EQ(shown.list.ScrollPosition(), 2);
    shown.list.RemoveAllRows();
    // The scroll bar's visibility changes only after the loop runs.
    test::runLoopFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(scrollBar->get_visible());
}

// A name of a megabyte shows as its first characters do: nothing past what a cell can hold
// is laid out, so the drawing neither wraps Pango's coordinates nor takes a long time.
TEST(CellGraphics, ATextTooLongForAnyCellDrawsAsItsBeginningDoes) {
    constexpr int kCellWidth = 200;
    const std::pair<const char*, std::string> cases[] = {
        {"one-byte characters", "N"},
        {"two-byte characters", "\xC3\xA9"},  // é: the cut must keep whole characters
    };
    // Draws into a fresh surface and reports the text's width; both draws use the same position
    // and limit, so their pixels can be compared.
    const auto draw = [](const std::string& text, double* width) {
        auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kCellWidth, kRowHeight);
        auto cr = Cairo::Context::create(surface);
        auto layout = Pango::Layout::create(cr);
        CellGraphics g(cr, layout, Pango::FontDescription("Sans 10"), kCellWidth, kRowHeight);
        cr->set_source_rgb(0, 0, 0);
        g.drawText(text, 4, 18, kCellWidth - 24);
        *width = g.textWidth(text);
        return surface;
    };
    for (const auto& [name, character] : cases) {
        SCOPED_TRACE(name);
        std::string longText, beginning;
        // A million repetitions against five hundred; the drawings must match pixel for pixel.
        for (int i = 0; i < 1'000'000; ++i)
            longText += character;
        for (int i = 0; i < 500; ++i)
            beginning += character;
        double longWidth = 0, beginningWidth = 0;
        const auto shown = draw(longText, &longWidth);
        const auto expected = draw(beginning, &beginningWidth);
        // The long text's width is only required to be no smaller than the beginning's.
        EXPECT_GE(longWidth, beginningWidth);
        int differing = 0;
        for (int y = 0; y < kRowHeight; ++y) {
            for (int x = 0; x < kCellWidth; ++x)
                differing += test::wordAt(shown, x, y) != test::wordAt(expected, x, y);
        }
        EXPECT_EQ(differing, 0);
    }
}

// Bytes that are not UTF-8 show as replacement characters and leave the log alone: a
// warning on every paint would flood it while the panel folds.
TEST(CellGraphics, BytesThatAreNotUTF8DrawAsReplacementCharacters) {
    // Warnings Pango has already logged, so that only new ones count.
    const int before = loggedWarnings("Pango");
    const auto draw = [](const std::string& text) {
        auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kRowHeight);
        auto cr = Cairo::Context::create(surface);
        CellGraphics g(cr, Pango::Layout::create(cr), Pango::FontDescription("Sans 10"), kWidth,
                       kRowHeight);
        cr->set_source_rgb(0, 0, 0);
        g.drawText(text, 4, 18, kWidth - 8);
        EXPECT_GT(g.textWidth(text), 0);
        return surface;
    };
    const auto shown = draw("bad\xFF\xFE name");
    // The bad bytes raised no Pango warning.
    EXPECT_EQ(loggedWarnings("Pango"), before);
    // The expected drawing has one replacement character for each of the two bad bytes.
    const auto expected = draw("bad\uFFFD\uFFFD name");
    int differing = 0;
    for (int y = 0; y < kRowHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            differing += test::wordAt(shown, x, y) != test::wordAt(expected, x, y);
    }
    EXPECT_EQ(differing, 0);
}

// A panel animation squeezes the list to a few points, and to none: its scroll bar then
// steps aside instead of being handed less room than it can lay out.
TEST(HierarchicalListBox, ASqueezedListHidesItsScrollBar) {
    Shown shown(30);
    auto* scrollBar = shown.list.get_children().back();
    ASSERT_TRUE(scrollBar->get_visible());
    const int before = loggedWarnings("Gtk");
    // Heights below one row, down to zero, given straight through size_allocate without running
    // the loop.
    for (const int height : {12, 1, 0}) {
        Gtk::Allocation squeezed(0, 0, kWidth, height);
        shown.list.size_allocate(squeezed);
        EXPECT_FALSE(scrollBar->get_visible()) << height;
    }
    // Allocating to the hidden bar raised no GTK warning about too little room.
    EXPECT_EQ(loggedWarnings("Gtk"), before);
    Gtk::Allocation full(0, 0, kWidth, kHeight);
    shown.list.size_allocate(full);
    test::runLoopFor(std::chrono::milliseconds(50));
    // Back at full height, the bar shows again once the loop has run.
    EXPECT_TRUE(scrollBar->get_visible());
}

}  // namespace
}  // namespace tsd::ui
