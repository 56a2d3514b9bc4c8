/*
 * Builds a new pop-up settings menu on every popup call: a greyed heading, one check item per
 * colour mode with the current mode ticked, then the about, update and web-site items between
 * separators. Each item except the separators reports its label and tag through Chosen; only the
 * colour-mode items carry kModeTag.
 */
#include "browser/SettingsMenu.h"

#include <gtkmm/checkmenuitem.h>
#include <gtkmm/separatormenuitem.h>

#include "browser/ColorMode.h"
#include "toolkit/Text.h"

namespace tsd {

void SettingsMenu::popup(Gtk::Widget& owner, const std::string& colorMode) {
    // The old menu is detached from its owner before the new one replaces it.
    if (menu_)
        menu_->detach();
    menu_ = std::make_unique<Gtk::Menu>();
    auto* heading = Gtk::make_managed<Gtk::MenuItem>(kHeading);
    heading->set_sensitive(false);
    add(heading, {});
    for (const char* mode : {ColorMode::kAuto, ColorMode::kLight, ColorMode::kDark}) {
        auto* item = Gtk::make_managed<Gtk::CheckMenuItem>(mode);
        item->set_active(Text::equals(mode, colorMode));
        add(item, kModeTag);
    }
    add(Gtk::make_managed<Gtk::SeparatorMenuItem>(), {});
    add(Gtk::make_managed<Gtk::MenuItem>(kAbout), {});
    add(Gtk::make_managed<Gtk::MenuItem>(kCheckForUpdates), {});
    add(Gtk::make_managed<Gtk::SeparatorMenuItem>(), {});
    add(Gtk::make_managed<Gtk::MenuItem>(kWebSite), {});
    menu_->attach_to_widget(owner);
    menu_->show_all();
    // At the pointer, as a pop-up menu goes; below its owner when no pointer event led here
    // (the keyboard pressed the button).
    if (GdkEvent* current = gtk_get_current_event()) {
        menu_->popup_at_pointer(current);
        gdk_event_free(current);
    } else {
        menu_->popup_at_widget(&owner, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
    }
}

void SettingsMenu::add(Gtk::MenuItem* item, const std::string& tag) {
    menu_->append(*item);
    if (dynamic_cast<Gtk::SeparatorMenuItem*>(item))
        return;
    // The tag is copied into the handler; an unset Chosen makes activation do nothing.
    item->signal_activate().connect([this, item, tag] {
        if (Chosen)
            Chosen(item->get_label(), tag);
    });
}

}  // namespace tsd
