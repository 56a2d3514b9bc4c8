/*
 * Turns a LabelStyle into Pango attributes and GTK label settings. applyTo replaces the label's
 * whole attribute list with colour, weight and size, then sets alignment and either wrapping or an
 * ellipsis. setTextColor edits only the colour in the list the label already has, so its other
 * attributes stay.
 */
#include "toolkit/ui/LabelStyle.h"

#include <gtkmm/label.h>
#include <pangomm/attrlist.h>

namespace tsd::ui {

namespace {
void putColor(Pango::AttrList& attributes, Color color) {
    // Multiplying by 257 spreads 0–255 over Pango's 0–65535: 255 becomes 65535, 128 becomes 32896.
    const auto channel = [](std::uint8_t c) { return static_cast<guint16>(c * 257); };
    auto foreground = Pango::Attribute::create_attr_foreground(
        channel(color.red()), channel(color.green()), channel(color.blue()));
    // change replaces a foreground of the same range instead of adding one, so repeated calls do
    // not stack colours.
    attributes.change(foreground);
    // The colour's alpha counts as transparency here: alpha 0 gives full opacity 65535.
    auto alpha = Pango::Attribute::create_attr_foreground_alpha(
        static_cast<guint16>((255 - color.alpha()) * 257));
    attributes.change(alpha);
}
}  // namespace

void LabelStyle::setTextColor(Gtk::Label& label, Color color) {
    Pango::AttrList attributes = label.get_attributes();
    // A label without attributes gives an empty wrapper; a fresh list is made so there is one to
    // change.
    if (!attributes.gobj())
        attributes = Pango::AttrList();
    putColor(attributes, color);
    label.set_attributes(attributes);
}

int LabelStyle::absoluteSize(double points) {
    // PANGO_SCALE units per pixel, truncated: 12.5 points become 12800.
    return static_cast<int>(points * PANGO_SCALE);
}

void LabelStyle::applyTo(Gtk::Label& label) const {
    Pango::AttrList attributes;
    putColor(attributes, color);
    if (bold) {
        auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
        attributes.insert(weight);
    }
    if (size > 0) {
        auto points =
            Pango::Attribute::create_attr_size_absolute(absoluteSize(size));
        attributes.insert(points);
    }
    label.set_attributes(attributes);

    label.set_xalign(xalign);
    label.set_justify(xalign == 0.5f ? Gtk::JUSTIFY_CENTER : Gtk::JUSTIFY_LEFT);
    if (multiLine) {
        label.set_line_wrap(true);
        label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        label.set_yalign(0);
    } else {
        label.set_single_line_mode(true);
        label.set_ellipsize(Pango::ELLIPSIZE_END);
        label.set_yalign(0.5f);
    }
}

}  // namespace tsd::ui
