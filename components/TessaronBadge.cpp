/*
 * Draws a filled rounded rectangle or pill with one line of text, and turns primary-button
 * presses, releases and pointer crossings into the badge's callback fields. Each property setter
 * stores its value and queues a redraw. on_draw hands the allocation to paint, which picks fill,
 * outline and text colours from the enabled, pressed and hovered state, grows the font through
 * setFontSize and applyFont until the text meets the padded inner area, and centres the text. The
 * event handlers only set the pressed and hovered flags; paint reads them on the next redraw.
 */
#include "components/TessaronBadge.h"

#include <gtkmm/settings.h>
#include <pangomm/layout.h>

#include <algorithm>

#include "components/TessaronColors.h"
#include "toolkit/Text.h"
#include "toolkit/ui/Graphics.h"

namespace tsd {

namespace {
// The desktop's interface font family, for an empty name or "System".
std::string fontFamily(const std::string& name) {
    // Any name other than empty or "System" is used as given, without checking that such a family
    // is installed.
    if (!name.empty() && !Text::equals(name, "System"))
        return name;
    auto settings = Gtk::Settings::get_default();
    // With no default settings object, and also when the desktop font names no family, the family
    // is "Sans".
    if (!settings)
        return "Sans";
    // gtk-font-name holds a family and a size; parsing it as a font description keeps only the
    // family.
    const Glib::ustring desktopFont = settings->property_gtk_font_name().get_value();
    const auto family = Pango::FontDescription(desktopFont).get_family();
    return family.empty() ? std::string("Sans") : std::string(family);
}
}  // namespace

TessaronBadge::TessaronBadge() {
    // Without these masks the drawing area gets no button or crossing events, and the overridden
    // handlers would never run.
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
               Gdk::LEAVE_NOTIFY_MASK);
    set_can_focus(false);
    // A new screen or scale factor changes the margins setFontSize derives, so the badge repaints
    // and refits its text.
    signal_screen_changed().connect([this](const Glib::RefPtr<Gdk::Screen>&) { refresh(); });
    property_scale_factor().signal_changed().connect([this] { refresh(); });
}

void TessaronBadge::BackgroundColor(std::optional<Color> value) {
    mBackgroundColor = value;
    refresh();
}
void TessaronBadge::TextColor(std::optional<Color> value) {
    mTextColor = value;
    refresh();
}
void TessaronBadge::Text(const std::string& value) {
    mText = value;
    refresh();
}
void TessaronBadge::TextFont(const std::string& value) {
    mTextFont = value;
    refresh();
}
void TessaronBadge::Bold(bool value) {
    mBold = value;
    refresh();
}
void TessaronBadge::Italic(bool value) {
    mItalic = value;
    refresh();
}
void TessaronBadge::Underline(bool value) {
    mUnderline = value;
    refresh();
}
void TessaronBadge::BorderRadius(std::int64_t value) {
    mBorderRadius = value;
    refresh();
}
void TessaronBadge::TextPadding(std::int64_t value) {
    mTextPadding = value;
    refresh();
}
void TessaronBadge::IsButton(bool value) {
    mIsButton = value;
    refresh();
}
void TessaronBadge::IsPill(bool value) {
    mIsPill = value;
    refresh();
}

bool TessaronBadge::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    paint(cr, get_allocated_width(), get_allocated_height());
    return true;
}

bool TessaronBadge::on_button_press_event(GdkEventButton* event) {
    // Only the primary button presses a badge: a right-click on Download must not start it.
    if (!is_sensitive() || event->button != GDK_BUTTON_PRIMARY)
        return false;
    // GTK reports a double click as press, release, press, GDK_2BUTTON_PRESS, release, so a double
    // click raises Pressed twice with DoublePressed in between.
    if (event->type == GDK_2BUTTON_PRESS) {
        isMouseDown = false;
        refresh();
        raise(DoublePressed);
    } else if (event->type == GDK_BUTTON_PRESS) {
        isMouseDown = true;
        refresh();
    }
    return true;  // claims the press, so the release comes here too
}

bool TessaronBadge::on_button_release_event(GdkEventButton* event) {
    if (!is_sensitive() || event->button != GDK_BUTTON_PRIMARY)
        return false;
    // Pressed is raised on a primary release while sensitive, with no check that isMouseDown was
    // set or that the pointer is still over the badge.
    isMouseDown = false;
    refresh();
    raise(Pressed);
    return true;
}

bool TessaronBadge::on_enter_notify_event(GdkEventCrossing*) {
    if (!is_sensitive())
        return false;
    isMouseOver = true;
    refresh();
    raise(MouseEnter);
    return true;
}

bool TessaronBadge::on_leave_notify_event(GdkEventCrossing*) {
    if (!is_sensitive())
        return false;
    isMouseOver = false;
    refresh();
    raise(MouseExit);
    return true;
}

void TessaronBadge::applyFont(const Glib::RefPtr<Pango::Layout>& layout, float size) const {
    Pango::FontDescription font;
    font.set_family(fontFamily(mTextFont));
    font.set_weight(mBold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
    font.set_style(mItalic ? Pango::STYLE_ITALIC : Pango::STYLE_NORMAL);
    // Sizes are in the drawing's own units, as the rest of the control is.
    font.set_absolute_size(static_cast<double>(size) * PANGO_SCALE);
    layout->set_font_description(font);
}

namespace {
struct TextSize {
    double width, height;
};
TextSize measure(const Glib::RefPtr<Pango::Layout>& layout) {
    Pango::Rectangle ink, logical;
    layout->get_extents(ink, logical);
    // Logical extents, not ink, so the measured height covers the font's full line and does not
    // depend on which glyphs are shown.
    return {double(logical.get_width()) / PANGO_SCALE, double(logical.get_height()) / PANGO_SCALE};
}
}  // namespace

void TessaronBadge::setFontSize(const Glib::RefPtr<Pango::Layout>& layout, double width,
                                double height) {
    // Example at scale factor 1 with no padding: vertical is 6; for a 90 by 30 pill horizontal is
    // 30 / 3 = 10, so the text must stay under 80 wide and 24 high.
    const double vertical = 6.0 * get_scale_factor() + 2.0 * double(mTextPadding);
    const double horizontal = mIsPill ? std::min(width, height) / 3 : vertical;
    float size = 1.0f;
    applyFont(layout, size);
    auto text = measure(layout);
    // The size starts at 1 and grows by 0.2, and the loop stops at the first size whose text
    // reaches either limit; empty text has no width, so only the height stops it. The cap of 1000
    // ends the loop when neither limit is ever reached.
    while (text.width < width - horizontal && text.height < height - vertical && size < 1000) {
        size = static_cast<float>(double(size) + 0.2);
        applyFont(layout, size);
        text = measure(layout);
    }
    fontSize_ = size;
}

void TessaronBadge::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
    cr->save();
    const bool enabled = is_sensitive();
    // An unset background is white; disabled lowers its value by 75 percent, and a pressed button
    // shifts it 45 percent away from its own darkness.
    Color fill = mBackgroundColor.value_or(Color(0xFFFFFFFFu));
    if (!enabled) {
        fill = TessaronColors::Darken(fill, 75);
    } else if (isMouseDown && mIsButton) {
        fill = TessaronColors::IsDark(fill) ? TessaronColors::Lighten(fill, 45)
                                            : TessaronColors::Darken(fill, 45);
    }
    // A pill uses the short side as the corner diameter, so a 90 by 30 pill gets round ends 30
    // across.
    const double corner = mIsPill ? std::min(width, height) : static_cast<double>(mBorderRadius);
    ui::Graphics::setColor(cr, fill);
    ui::Graphics::fillRoundRectangle(cr, 0, 0, width, height, corner, corner);

    // The hover outline is drawn only on a button that is not pressed, two units wide, in the same
    // contrast shift as the pressed fill.
    if (isMouseOver && mIsButton && !isMouseDown) {
        const Color outline = TessaronColors::IsDark(fill) ? TessaronColors::Lighten(fill, 45)
                                                           : TessaronColors::Darken(fill, 45);
        ui::Graphics::setColor(cr, outline);
        ui::Graphics::drawRoundRectangle(cr, 0, 0, width, height, corner, corner, 1.0 * 2);
    }

    // The layout is built from this context on every paint; single-paragraph mode keeps any
    // newlines of the text on one line.
    auto layout = Pango::Layout::create(cr);
    layout->set_text(mText);
    layout->set_single_paragraph_mode(true);
    if (mUnderline) {
        Pango::AttrList attributes;
        auto underline = Pango::Attribute::create_attr_underline(Pango::UNDERLINE_SINGLE);
        attributes.insert(underline);
        layout->set_attributes(attributes);
    }
    setFontSize(layout, width, height);

    Color text = mTextColor.value_or(Color(0x000000));
    if (!enabled)
        text = TessaronColors::Darken(text, 75);
    // Measured again after fitting, so centring uses the chosen size.
    const auto size = measure(layout);
    // The layout's top sits one ascent above the baseline: (H - th) / 2 + ascent.
    ui::Graphics::setColor(cr, text);
    cr->move_to((width - size.width) / 2, (height - size.height) / 2);
    layout->show_in_cairo_context(cr);
    cr->restore();
}

}  // namespace tsd
