#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <webkit2/webkit2.h>
#include <cstring>

#include "support/ManualClock.h"
#include "components/TessaronMaterialIconsButton.h"
#include "components/TessaronSVG.h"
#include "support/MainLoop.h"
#include "support/Pixels.h"
#include "support/PointerEvents.h"

namespace tsd {
namespace {

using Category = TessaronMaterialIcons::IconCategories;

bool waitReady() {
    TessaronSVG::Initialize();
    return test::runLoopUntil([] { return TessaronSVG::IsInitialized(); },
                              std::chrono::seconds(30));
}

// Takes pointer input from the test and counts its presses.
struct Button : test::PointerDriven<TessaronMaterialIconsButton> {
    int pressed = 0;
    explicit Button(Clock& clock = Clock::system()) : PointerDriven(clock) {
        Pressed = [this] { ++pressed; };
    }
    // Paints on a fresh transparent image of `size` points at `scale` pixels per point.
    Cairo::RefPtr<Cairo::ImageSurface> image(int size, int scale = 1) {
        auto surface =
            Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size * scale, size * scale);
        cairo_surface_set_device_scale(surface->cobj(), scale, scale);
        paint(Cairo::Context::create(surface), size, size, scale);
        return surface;
    }
};

// A button whose renderer callback is still queued may go away before the renderer is
// ready; the callback must then do nothing.
TEST(TessaronMaterialIconsButton, GoneBeforeTheRendererIsReady) {
    if (TessaronSVG::IsInitialized())
        GTEST_SKIP() << "renderer already started in this run";
    int closed = 0;
    {
        Button doomed;
        doomed.Closing = [&] { ++closed; };
        doomed.IconName("settings");  // queues a render with the starting renderer
    }
    EXPECT_EQ(closed, 1);
    Button kept;
    kept.set_size_request(24, 24);
    kept.Padding(8);
    kept.IconName("settings");
    ASSERT_TRUE(waitReady());
    ASSERT_TRUE(kept.icon());  // rendered by the queued call, at the requested size
    EXPECT_EQ(kept.icon()->get_width(), 16);
}

// A button that leaves only garbage behind when it is deleted, so that any use of it
// afterwards crashes at once.
struct DoomedButton : Button {
    using Button::Button;
    static void operator delete(void* p, std::size_t size) { std::memset(p, 0xA5, size); }
};

// A render runs the main loop while it waits for the page; the window that owns the button
// may take it down meanwhile. The glyph is then not stored in a button that is gone.
TEST(TessaronMaterialIconsButton, GoneWhileItsGlyphRenders) {
    ASSERT_TRUE(waitReady());
    auto* button = new DoomedButton();
    button->set_size_request(24, 24);
    bool gone = false;
    Glib::signal_idle().connect_once([&] {
        delete button;
        gone = true;
    });
    button->IconName("settings");  // renders at once, the renderer being ready
    EXPECT_TRUE(gone);
    test::runLoopFor(std::chrono::milliseconds(50));
}

// A window sets the icon in the button's Opening handler, which runs while the toolkit opens
// the button: a render there would run the main loop, and the toolkit's opening cannot go on
// when the window has gone meanwhile. What the handler sets is rendered after the opening.
TEST(TessaronMaterialIconsButton, WhatItsOpeningSetsIsRenderedAfterTheOpening) {
    ASSERT_TRUE(waitReady());
    Gtk::Window window;
    Button button;
    button.set_size_request(24, 24);
    button.Padding(8);
    button.Opening = [&] {
        button.IconType(TessaronMaterialIcons::IconTypes::Filled);
        button.IconCategory(Category::AV);
        button.IconName("stop");
    };
    bool loopRan = false;
    Glib::signal_idle().connect_once([&] { loopRan = true; }, Glib::PRIORITY_HIGH);
    window.add(button);
    window.show_all();
    ASSERT_TRUE(button.get_realized());
    EXPECT_FALSE(loopRan);
    EXPECT_FALSE(button.icon());
    ASSERT_TRUE(test::runLoopUntil([&] { return bool(button.icon()); }));
    EXPECT_EQ(button.icon()->get_width(), 16);
}

// The glyph "stop" is a square over the middle half of its drawing: with 24 points and a
// padding of 8 it covers points 8 to 16 of the button.
TEST(TessaronMaterialIconsButton, GlyphAndCornersAreCutOut) {
    ASSERT_TRUE(waitReady());
    const Color fill(0x2596BE);
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Button button;
        button.IconCategory(Category::AV);
        button.IconName("stop");
        button.Padding(8);
        button.BorderRadius(8);
        button.BackgroundColor(fill);
        button.renderGlyph(24, 24, scale);
        const auto image = button.image(24, scale);
        ASSERT_TRUE(button.icon());
        EXPECT_EQ(button.icon()->get_width(), 16 * scale);
        EXPECT_EQ(button.icon()->get_height(), 16 * scale);

        auto at = [&](double x, double y) {
            return test::pixelAt(image, static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        EXPECT_EQ(at(12, 12).alpha, 0u);  // the glyph
        EXPECT_EQ(at(8.5, 8.5).alpha, 0u);
        EXPECT_EQ(at(15.5, 15.5).alpha, 0u);
        EXPECT_EQ(at(0, 0).alpha, 0u);  // the corners
        EXPECT_EQ(at(23.5, 23.5).alpha, 0u);
        for (auto [x, y] : {std::pair{5.0, 12.0}, {12.0, 0.0}, {7.0, 7.0}, {16.5, 16.5}}) {
            const auto p = at(x, y);
            EXPECT_EQ(p.alpha, 255u) << x << "," << y;
            EXPECT_EQ(p.red, fill.red());
            EXPECT_EQ(p.blue, fill.blue());
        }
    }
}

// A paint only draws: it keeps to the glyph rendered before, whatever size that was for,
// and never runs the main loop (where handlers could change what is being painted). The
// glyph follows the button's size afterwards, outside the paint.
TEST(TessaronMaterialIconsButton, PaintingOnlyDrawsTheKeptGlyph) {
    ASSERT_TRUE(waitReady());
    Gtk::Window window;
    Button button;
    button.set_size_request(24, 24);
    button.IconCategory(Category::AV);
    button.Padding(8);
    button.IconName("stop");
    window.add(button);
    window.show_all();
    ASSERT_TRUE(test::runLoopUntil([&] { return button.icon() && button.get_mapped(); }));
    EXPECT_EQ(button.icon()->get_width(), 16);

    button.set_size_request(48, 48);
    window.resize(48, 48);
    ASSERT_TRUE(test::runLoopUntil([&] { return button.get_allocated_width() == 48; }));
    for (int size : {24, 48}) {
        bool loopRan = false;
        Glib::signal_idle().connect_once([&] { loopRan = true; }, Glib::PRIORITY_HIGH);
        const auto image = button.image(size);
        EXPECT_FALSE(loopRan) << size;
        EXPECT_EQ(test::pixelAt(image, size / 2, size / 2).alpha, 0u) << size;  // the glyph
        EXPECT_EQ(test::pixelAt(image, 2, size / 2).alpha, 255u) << size;
        test::runLoopFor(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(test::runLoopUntil([&] { return button.icon()->get_width() == 40; }));
}

// A button keeps its glyph while the renderer mends itself and gets one when it is back,
// also a button whose icon was set while the renderer was down.
TEST(TessaronMaterialIconsButton, GlyphsComeBackWhenTheRendererRecovers) {
    ASSERT_TRUE(waitReady());
    Button before, during;
    for (Button* b : {&before, &during})
        b->set_size_request(24, 24);
    before.IconName("settings");
    ASSERT_TRUE(before.icon());
    webkit_web_view_terminate_web_process(TessaronSVG::webView());
    ASSERT_TRUE(test::runLoopUntil([] { return !TessaronSVG::IsInitialized(); }));
    during.IconName("search");
    before.Padding(4);
    EXPECT_FALSE(during.icon());
    EXPECT_TRUE(before.icon());
    ASSERT_TRUE(test::runLoopUntil([&] { return bool(during.icon()); }, std::chrono::seconds(30)));
    EXPECT_EQ(during.icon()->get_width(), 24);
    EXPECT_EQ(before.icon()->get_width(), 20);
}

TEST(TessaronMaterialIconsButton, PaintsItsFillByHoverAndWithoutAGlyph) {
    ASSERT_TRUE(waitReady());
    const Color fill(0x2596BE), hover(0x40B0D8);
    struct Case {
        const char* name;
        std::optional<Color> fill, hover;
        bool enabled, entered;
        Color expected;
    };
    const Case cases[] = {
        {"new button", std::nullopt, std::nullopt, true, false, Color(0xFFFFFF)},
        {"filled", fill, std::nullopt, true, false, fill},
        {"hover without a hover colour", fill, std::nullopt, true, true, fill},
        {"hover", fill, hover, true, true, hover},
        {"hover over a disabled button", fill, hover, false, true, fill},
    };
    for (const auto& c : cases) {
        Button button;
        button.IconName("no-such-icon");  // no glyph, no error
        button.BackgroundColor(c.fill);
        button.BackgroundColorHover(c.hover);
        button.set_sensitive(c.enabled);
        if (c.entered)
            button.enter();
        const auto image = button.image(24);
        EXPECT_FALSE(button.icon()) << c.name;
        for (auto [x, y] : {std::pair{0, 0}, {12, 12}, {23, 23}}) {
            const auto p = test::pixelAt(image, x, y);
            EXPECT_EQ(p.alpha, 255u) << c.name;  // BorderRadius 0: a full square
            EXPECT_EQ(Color::rgb(p.red, p.green, p.blue), c.expected) << c.name;
        }
        button.leave();
        const auto left = test::pixelAt(button.image(24), 12, 12);
        EXPECT_EQ(Color::rgb(left.red, left.green, left.blue), c.fill.value_or(Color(0xFFFFFF)))
            << c.name;
    }
}

TEST(TessaronMaterialIconsButton, PressedOnlyForAPlainClick) {
    struct Case {
        const char* name;
        std::function<void(Button&, test::ManualClock&)> gesture;
        int pressed;
    };
    const Case cases[] = {
        {"click",
         [](Button& b, test::ManualClock& c) {
             b.press();
             c.advanceMs(200);
             b.release();
         },
         1},
        {"double click",
         [](Button& b, test::ManualClock& c) {
             b.press();
             c.advanceMs(100);
             b.release();
             c.advanceMs(100);
             b.press();
             c.advanceMs(100);
             b.release();
         },
         1},
        {"long press",
         [](Button& b, test::ManualClock& c) {
             b.press();
             c.advanceMs(1000);
             b.release();
         },
         0},
        {"drag",
         [](Button& b, test::ManualClock& c) {
             b.press(5, 5);
             b.move(20, 5);
             c.advanceMs(100);
             b.release(20, 5);
         },
         0},
        {"released outside",
         [](Button& b, test::ManualClock&) {
             b.press();
             b.release(-300, -300);
         },
         1},
    };
    for (const auto& c : cases) {
        test::ManualClock clock;
        Button button(clock);
        c.gesture(button, clock);
        EXPECT_EQ(button.pressed, c.pressed) << c.name;
    }
}

// Return and Escape reach the button through its window, as the desktop delivers them.
TEST(TessaronMaterialIconsButton, ReturnAndEscapeRoles) {
    struct Case {
        const char* name;
        bool defaultBefore, defaultAfter, cancelBefore, cancelAfter, disabled, focusEntry;
        guint key;
        int pressed;
    };
    const Case cases[] = {
        {"Return, default set before opening", true, true, false, false, false, false,
         GDK_KEY_Return, 1},
        {"Return, default set after opening", false, true, false, false, false, false,
         GDK_KEY_KP_Enter, 1},
        {"Return, not default", false, false, true, true, false, false, GDK_KEY_Return, 0},
        {"Escape, cancel set after opening", false, false, false, true, false, false,
         GDK_KEY_Escape, 1},
        {"Escape, not cancel", true, true, false, false, false, false, GDK_KEY_Escape, 0},
        {"disabled button keeps its roles", true, true, true, true, true, false, GDK_KEY_Escape, 1},
        {"a focused text field keeps Return", true, true, false, false, false, true, GDK_KEY_Return,
         0},
    };
    for (const auto& c : cases) {
        Gtk::Window window;
        Gtk::Box box;
        Gtk::Entry entry;
        Button button;
        button.set_size_request(24, 24);
        button.Default(c.defaultBefore);
        button.Cancel(c.cancelBefore);
        int opened = 0;
        button.Opening = [&] { ++opened; };
        box.add(entry);
        box.add(button);
        window.add(box);
        window.show_all();
        ASSERT_TRUE(test::runLoopUntil([&] { return opened == 1; })) << c.name;
        ASSERT_TRUE(button.backingButton());
        EXPECT_EQ(button.Default(), c.defaultBefore);
        button.Default(c.defaultAfter);
        button.Cancel(c.cancelAfter);
        button.set_sensitive(!c.disabled);
        if (c.focusEntry) {
            entry.grab_focus();
        } else {
            window.unset_focus();
        }

        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
        event->key.keyval = c.key;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                              c.key, &keys, &count) &&
            count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        }
        g_free(keys);
        gdk_event_set_device(
            event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(GTK_WIDGET(window.gobj()), event);
        gdk_event_free(event);
        EXPECT_EQ(button.pressed, c.pressed) << c.name;
    }
}

TEST(TessaronMaterialIconsButton, ShowsTheFingerPointerWhileEnabledAndHovered) {
    Gtk::Window window;
    Button button;
    button.set_size_request(24, 24);
    window.add(button);
    window.show_all();
    ASSERT_TRUE(test::runLoopUntil([&] { return button.get_realized(); }));
    button.enter();
    ASSERT_TRUE(button.get_window()->get_cursor());
    button.leave();
    EXPECT_FALSE(button.get_window()->get_cursor());
    button.set_sensitive(false);
    button.enter();
    EXPECT_FALSE(button.get_window()->get_cursor());
}

}  // namespace
}  // namespace tsd
