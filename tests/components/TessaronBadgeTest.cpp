#include <gtest/gtest.h>
#include <gtkmm/settings.h>
#include <pangomm/layout.h>

#include "components/TessaronBadge.h"
#include "components/TessaronColors.h"
#include "support/Pixels.h"
#include "support/PointerEvents.h"

namespace tsd {
namespace {

// Takes pointer input from the test, logging the events it raises.
struct Badge : test::PointerDriven<TessaronBadge> {
    std::vector<std::string> events;
    Badge() {
        Pressed = [this] { events.push_back("Pressed"); };
        DoublePressed = [this] { events.push_back("DoublePressed"); };
        MouseEnter = [this] { events.push_back("MouseEnter"); };
        MouseExit = [this] { events.push_back("MouseExit"); };
        BackgroundColor(Color(0x00B880));
        TextColor(Color(0xFFFFFF));
    }
};

// Paints the badge on a fresh transparent image and answers the image.
struct Painted {
    Cairo::RefPtr<Cairo::ImageSurface> surface;
    Color at(int x, int y) const { return test::colorAt(surface, x, y); }
};
Painted paint(TessaronBadge& badge, int w, int h) {
    Painted out{Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h)};
    badge.paint(Cairo::Context::create(out.surface), w, h);
    return out;
}

// Line height and width of `text` in the badge's font at `size`.
std::pair<double, double> measure(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text,
                                  float size);

// A new badge, given only its colours, shows "Untitled" in a plain font fitted with no
// extra padding, on a rectangle with corners of 8 (not square, not a pill), and pressing
// it changes nothing on screen.
TEST(TessaronBadge, StartsAsAnUntitledPlainBadge) {
    Badge badge;
    const Color green(0x00B880);
    badge.press();
    badge.enter();
    const auto image = paint(badge, 154, 32);
    EXPECT_EQ(image.at(0, 0).alpha(), 255);  // rounded
    EXPECT_EQ(image.at(3, 3), green);        // by 8, not by the pill's 32
    EXPECT_EQ(image.at(77, 1), green);       // no hover outline, no pressed shade
    EXPECT_EQ(image.at(10, 16), green);

    auto cr = Cairo::Context::create(image.surface);
    const float size = badge.fontSize();
    const auto [w1, h1] = measure(cr, "Untitled", size);
    const auto [w0, h0] = measure(cr, "Untitled", size - 0.2f);
    const double margin = 6.0 * badge.get_scale_factor();  // no text padding
    EXPECT_TRUE(w1 >= 154 - margin || h1 >= 32 - margin) << size;
    EXPECT_TRUE(w0 < 154 - margin && h0 < 32 - margin) << size;
    EXPECT_FALSE(badge.Bold() || badge.Italic() || badge.Underline());
}

TEST(TessaronBadge, RaisesItsEventsOnlyWhileEnabled) {
    Badge badge;
    EXPECT_TRUE(badge.press());
    badge.release(-500, -500);  // released far outside: still a press of the badge
    badge.enter();
    badge.button(GDK_2BUTTON_PRESS);
    badge.leave();
    EXPECT_EQ(badge.events,
              (std::vector<std::string>{"Pressed", "MouseEnter", "DoublePressed", "MouseExit"}));

    badge.events.clear();
    badge.set_sensitive(false);
    EXPECT_FALSE(badge.press());
    badge.release();
    badge.enter();
    badge.button(GDK_2BUTTON_PRESS);
    badge.leave();
    EXPECT_TRUE(badge.events.empty());
}

// Only the primary button presses a badge: a right-click or middle-click on Download or
// Cancel must neither act nor shade the badge, nor interrupt a press of the primary button.
TEST(TessaronBadge, OnlyThePrimaryButtonPressesIt) {
    const auto fill = [](Badge& badge) { return paint(badge, 154, 32).at(10, 16); };
    for (const guint which : {2u, 3u, 8u}) {
        SCOPED_TRACE(which);
        Badge badge;
        badge.IsButton(true);
        const Color idle = fill(badge);
        EXPECT_FALSE(badge.press(5, 5, which));
        EXPECT_EQ(fill(badge), idle);  // not drawn pressed
        EXPECT_FALSE(badge.button(GDK_2BUTTON_PRESS, 5, 5, which));
        EXPECT_FALSE(badge.release(5, 5, which));
        EXPECT_TRUE(badge.events.empty());

        badge.press();
        const Color pressed = fill(badge);
        EXPECT_NE(pressed, idle);
        badge.release(5, 5, which);
        EXPECT_EQ(fill(badge), pressed);
        EXPECT_TRUE(badge.events.empty());
        badge.release();
        EXPECT_EQ(badge.events, std::vector<std::string>{"Pressed"});
    }
}

TEST(TessaronBadge, ShadesItsFillByState) {
    const Color green(0x00B880), white(0xFFFFFF), navy(0x102040);
    struct Case {
        const char* name;
        Color fill;
        bool isButton, pressed, hovered, enabled;
        Color centre;
        std::optional<Color> edge;  // the outline's colour, when one is drawn
    };
    const Case cases[] = {
        {"plain", green, false, false, false, true, green, green},
        {"plain badge ignores press and hover", green, false, true, true, true, green, green},
        {"disabled", green, false, false, false, false, TessaronColors::Darken(green, 75),
         TessaronColors::Darken(green, 75)},
        {"pressed light button", white, true, true, false, true, TessaronColors::Darken(white, 45),
         TessaronColors::Darken(white, 45)},
        {"pressed dark button", navy, true, true, false, true, TessaronColors::Lighten(navy, 45),
         TessaronColors::Lighten(navy, 45)},
        {"hovered dark button", green, true, false, true, true, green,
         TessaronColors::Lighten(green, 45)},
        {"hovered light button", white, true, false, true, true, white,
         TessaronColors::Darken(white, 45)},
        {"pressed while hovered: no outline", navy, true, true, true, true,
         TessaronColors::Lighten(navy, 45), TessaronColors::Lighten(navy, 45)},
    };
    for (const auto& c : cases) {
        Badge badge;
        badge.Text("");
        badge.BackgroundColor(c.fill);
        badge.IsButton(c.isButton);
        if (c.hovered)
            badge.enter();
        if (c.pressed)
            badge.press();
        badge.set_sensitive(c.enabled);
        const auto image = paint(badge, 154, 32);
        EXPECT_EQ(image.at(77, 16), c.centre) << c.name;
        EXPECT_EQ(image.at(77, 0), *c.edge) << c.name;  // the outline is 2 points wide
        EXPECT_EQ(image.at(77, 1), *c.edge) << c.name;
        EXPECT_EQ(image.at(77, 2), c.centre) << c.name;
    }
}

TEST(TessaronBadge, CornersFollowBorderRadiusOrThePillShape) {
    Badge badge;
    badge.Text("");
    badge.BorderRadius(0);
    EXPECT_EQ(paint(badge, 154, 32).at(0, 0), Color(0x00B880));
    badge.BorderRadius(12);  // an ellipse 12 across: the corner pixels stay clear
    auto image = paint(badge, 154, 32);
    EXPECT_EQ(image.at(0, 0).alpha(), 255);
    EXPECT_EQ(image.at(1, 0).alpha(), 255);
    EXPECT_EQ(image.at(6, 6), Color(0x00B880));
    badge.IsPill(true);  // half circles of diameter 32 at both ends, whatever BorderRadius says
    image = paint(badge, 154, 32);
    EXPECT_EQ(image.at(1, 1).alpha(), 255);
    EXPECT_EQ(image.at(152, 31).alpha(), 255);
    EXPECT_EQ(image.at(16, 16), Color(0x00B880));
    EXPECT_EQ(image.at(16, 1), Color(0x00B880));
}

// Line height and width of `text` in the badge's font at `size`.
std::pair<double, double> measure(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text,
                                  float size) {
    auto layout = Pango::Layout::create(cr);
    layout->set_text(text);
    Pango::FontDescription font(Gtk::Settings::get_default()->property_gtk_font_name().get_value());
    font.set_weight(Pango::WEIGHT_NORMAL);
    font.set_absolute_size(double(size) * PANGO_SCALE);
    layout->set_font_description(font);
    Pango::Rectangle ink, logical;
    layout->get_extents(ink, logical);
    return {double(logical.get_width()) / PANGO_SCALE, double(logical.get_height()) / PANGO_SCALE};
}

TEST(TessaronBadge, FitsTheFontOneStepPastTheMargins) {
    struct Case {
        const char* text;
        int width, height, padding;
        bool pill;
    };
    const Case cases[] = {
        {"Continue", 154, 32, 0, false},  // vertical and horizontal margins 6
        {"Continue", 154, 32, 4, false},  // both margins 14
        {"Continue", 154, 32, 0, true},   // horizontal margin 32 / 3
        {"A rather long label for a badge", 154, 32, 0, false},
        {"", 80, 40, 0, false},
    };
    for (const auto& c : cases) {
        Badge badge;
        badge.Text(c.text);
        badge.TextPadding(c.padding);
        badge.IsPill(c.pill);
        const auto image = paint(badge, c.width, c.height);
        const double v = 6.0 * badge.get_scale_factor() + 2.0 * c.padding;
        const double h = c.pill ? std::min(c.width, c.height) / 3.0 : v;
        auto cr = Cairo::Context::create(image.surface);
        const float size = badge.fontSize();
        const auto [w1, h1] = measure(cr, c.text, size);
        const auto [w0, h0] = measure(cr, c.text, size - 0.2f);
        EXPECT_TRUE(w1 >= c.width - h || h1 >= c.height - v) << c.text << " " << size;
        EXPECT_TRUE(w0 < c.width - h && h0 < c.height - v) << c.text << " " << size;
    }
}

TEST(TessaronBadge, KeepsTheSmallestFontWhenNothingFits) {
    for (auto [w, h] : {std::pair{6, 32}, std::pair{154, 6}, std::pair{3, 3}}) {
        Badge badge;
        paint(badge, w, h);
        EXPECT_FLOAT_EQ(badge.fontSize(), 1.0f) << w << "x" << h;
    }
}

TEST(TessaronBadge, CentresItsTextInTheTextColour) {
    Badge badge;
    badge.Text("Continue");
    badge.BorderRadius(0);
    const auto image = paint(badge, 154, 32);
    int left = 154, right = -1, top = 32, bottom = -1;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 154; ++x) {
            if (image.at(x, y) == Color(0xFFFFFF)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, left);
    EXPECT_NEAR(left, 153 - right, 3);
    EXPECT_GE(top, 2);
    EXPECT_LE(bottom, 30);
    EXPECT_GT(right - left, 60);  // grown well past the 1-point start
}

}  // namespace
}  // namespace tsd
