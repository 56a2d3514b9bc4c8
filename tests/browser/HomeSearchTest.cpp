#include "browser/HomeSearch.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "components/TessaronColors.h"
#include "components/TessaronFontAwesome.h"
#include "components/TessaronSVG.h"
#include "support/MainLoop.h"
#include "support/MidRenderHook.h"
#include "support/ObservedPlace.h"
#include "support/Pixels.h"
#include "support/PointerEvents.h"
#include "toolkit/ui/FrameLayout.h"

namespace tsd {
namespace {
using namespace std::chrono_literals;

struct SearchBox : testing::Test {
    Gtk::Window window;
    ui::FrameLayout layout{700, 100};
    test::PointerDriven<HomeSearch> box;
    int entered = 0;
    int changed = 0;

    void SetUp() override {
        layout.put(box, 0, 0, 650, 60);
        window.add(layout);
        window.show_all();
        box.EnterPressed = [this](HomeSearch&) { ++entered; };
        box.TextChanged = [this](HomeSearch& sender) {
            EXPECT_TRUE(sender.isChanged);
            ++changed;
        };
        ASSERT_TRUE(test::runLoopUntil([&] { return box.fieldSearch.get_mapped(); }));
    }

    // Presses and releases one key in the field, as the keyboard would.
    void key(guint keyval) {
        box.fieldSearch.grab_focus();
        for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(box.fieldSearch.get_window()->gobj()));
            event->key.keyval = keyval;
            event->key.time = GDK_CURRENT_TIME;
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            if (gdk_keymap_get_entries_for_keyval(
                    gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count) &&
                count > 0)
                event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            g_free(keys);
            GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
            gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
            gtk_widget_event(GTK_WIDGET(box.fieldSearch.gobj()), event);
            gdk_event_free(event);
        }
        test::runLoopFor(10ms);
    }

    Cairo::RefPtr<Cairo::ImageSurface> paint() {
        auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, box.get_allocated_width(),
                                                   box.get_allocated_height());
        gtk_widget_draw(GTK_WIDGET(box.gobj()), Cairo::Context::create(surface)->cobj());
        return surface;
    }
};

TEST_F(SearchBox, KeysInTheField) {
    struct Case {
        const char* name;
        guint keyval;
        bool setsChanged;
        int textChanges;
        int enters;
        const char* text;
    };
    const Case cases[] = {
        {"Return in an empty field", GDK_KEY_Return, false, 0, 1, ""},
        {"keypad Enter", GDK_KEY_KP_Enter, false, 0, 1, ""},
        {"an arrow key changes no text", GDK_KEY_Left, true, 0, 0, ""},
        {"a letter", GDK_KEY_a, true, 1, 0, "a"},
        {"Escape", GDK_KEY_Escape, true, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.SearchText("");
        box.isChanged = false;
        entered = changed = 0;
        key(c.keyval);
        EXPECT_EQ(box.isChanged, c.setsChanged);
        EXPECT_EQ(changed, c.textChanges);
        EXPECT_EQ(entered, c.enters);
        EXPECT_EQ(box.SearchText(), c.text);
    }
    // Return does nothing to the text, and its mark stays as the owner left it.
    box.SearchText("grid, row");
    box.isChanged = true;
    entered = 0;
    key(GDK_KEY_Return);
    EXPECT_EQ(box.SearchText(), "grid, row");
    EXPECT_TRUE(box.isChanged);
    EXPECT_EQ(entered, 1);
}

TEST_F(SearchBox, FocusGoesToTheField) {
    Gtk::Entry other;
    layout.put(other, 0, 70, 100, 24);
    other.show();
    other.grab_focus();
    // A press on the card's margin: at once.
    EXPECT_FALSE(box.press(3, 3));  // not claimed
    EXPECT_TRUE(box.fieldSearch.is_focus());
    // A focus request on the box: 1 ms later.
    other.grab_focus();
    box.SetFocus();
    EXPECT_FALSE(box.fieldSearch.is_focus());
    ASSERT_TRUE(test::runLoopUntil([&] { return box.fieldSearch.is_focus(); }, 1s));
}

TEST_F(SearchBox, FieldFollowsTheWidthAndTheIconStays) {
    ASSERT_TRUE(test::runLoopUntil([&] { return box.fieldSearch.get_allocated_width() == 574; }));
    EXPECT_EQ(box.layout().frame(box.canvasSearchIcon).get_x(), 20);
    layout.setFrame(box, 0, 0, 442, 60);
    ASSERT_TRUE(test::runLoopUntil([&] { return box.fieldSearch.get_allocated_width() == 366; }));
    EXPECT_EQ(box.layout().frame(box.fieldSearch).get_x(), 56);
    EXPECT_EQ(box.layout().frame(box.canvasSearchIcon).get_x(), 20);
}

TEST_F(SearchBox, PaintsACardOrABandWithAWhiteShadowedArea) {
    const Color band = TessaronColors::Darken(Color(0x2596BE), 10);
    box.SearchText("");
    auto card = paint();
    // Rounded corners leave the card's corner clear; the band fills it.
    EXPECT_LT(test::pixelAt(card, 0, 0).alpha, 128u);
    EXPECT_EQ(test::colorAt(card, 5, 30), band);
    EXPECT_EQ(test::colorAt(card, 30, 15), Color(0xFFFFFF));
    // The shadow darkens the band just below the white area, not above it.
    EXPECT_NE(test::colorAt(card, 325, 51), band);
    EXPECT_EQ(test::colorAt(card, 325, 5), band);

    box.isFullWidth(true);
    EXPECT_TRUE(box.isFullWidth());
    auto full = paint();
    EXPECT_EQ(test::colorAt(full, 0, 0), band);
    EXPECT_EQ(test::colorAt(full, 30, 15), Color(0xFFFFFF));
}

// The icon is rendered once the renderer is ready, outside any paint, and kept.
TEST_F(SearchBox, IconRenderedOnceTheRendererIsReady) {
    ASSERT_TRUE(test::runLoopUntil([] { return TessaronSVG::IsInitialized(); }, 30s));
    ASSERT_TRUE(test::runLoopUntil([&] { return !!box.icon(); }, 10s));
    const auto icon = box.icon();
    box.canvasSearchIcon.queue_draw();
    test::runLoopFor(50ms);
    EXPECT_EQ(box.icon(), icon);
    // A box opened after that renders its icon once it has opened, without waiting for the
    // renderer to be ready again; not while the toolkit opens it, which cannot go on when
    // the box's window has gone during the render.
    test::PointerDriven<HomeSearch> second;
    layout.put(second, 0, 0, 442, 60);
    second.show();
    ASSERT_TRUE(second.get_realized());
    EXPECT_FALSE(second.icon());
    EXPECT_TRUE(test::runLoopUntil([&] { return !!second.icon(); }, 10s));
}

// Drawing the icon waits for the renderer's page, running the main loop meanwhile: the box
// may be destroyed then (its window closes), and nothing touches it after the wait.
TEST(SearchBoxIcon, ABoxDestroyedWhileItsIconRendersIsLeftAlone) {
    using FA = TessaronFontAwesome;
    // A magnifying glass the renderer's page can tell apart.
    FA::Install(std::make_unique<FA>(
        R"({"solid": {"magnifying-glass": "<svg xmlns='http://www.w3.org/2000/svg' )"
        R"(viewBox='0 0 24 24'><rect id='SearchBoxIconMark' width='24' height='24'/></svg>"}})"));
    TessaronSVG::Initialize();
    ASSERT_TRUE(test::runLoopUntil([] { return TessaronSVG::IsInitialized(); }, 30s));
    // The box opens while the renderer loads its page again, and asks for its icon once the
    // renderer is ready.
    webkit_web_view_terminate_web_process(TessaronSVG::webView());
    ASSERT_TRUE(test::runLoopUntil([] { return !TessaronSVG::IsInitialized(); }, 30s));
    test::ObservedPlace<HomeSearch> box;
    test::MidRenderHook hook("SearchBoxIconMark", [&] { box.end(); });
    Gtk::Window window;
    window.add(box.make());
    window.show_all();
    ASSERT_TRUE(box.get()->get_realized());
    ASSERT_TRUE(test::runLoopUntil([&] { return hook.fired(); }, 30s));
    EXPECT_TRUE(box.untouched());

    FA::Install(nullptr);
    // The renderer goes on drawing for whoever asks next.
    HomeSearch next;
    window.add(next);
    next.show();
    EXPECT_TRUE(test::runLoopUntil([&] { return !!next.icon(); }, 30s));
}

}  // namespace
}  // namespace tsd
