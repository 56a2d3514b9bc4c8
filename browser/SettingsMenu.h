#pragma once

#include <gtkmm/menu.h>

#include <functional>
#include <memory>
#include <string>

namespace tsd {

// The browser window's settings pop-up menu: the colour modes with the one in force
// checked, About, the update check and the maker's web site. Made anew at each pop-up;
// Chosen runs with the caption and tag of the item the user picks, nothing runs when the
// menu is dismissed. The menu goes away with its owner.
class SettingsMenu {
  public:
    static constexpr const char* kHeading = "Color Mode";
    static constexpr const char* kModeTag = "colorMode";
    static constexpr const char* kAbout = "About";
    static constexpr const char* kCheckForUpdates = "Check for Updates";
    static constexpr const char* kWebSite = "Visit tessaron.com";
    static constexpr const char* kWebSiteAddress = "https://www.tessaron.com";

    std::function<void(const std::string& caption, const std::string& tag)> Chosen;

    // Pops the menu up at the pointer, attached to `owner`, with the check mark on the
    // mode item whose caption equals `colorMode` (none when no caption does).
    void popup(Gtk::Widget& owner, const std::string& colorMode);

    // The menu shown last, or none before the first pop-up.
    Gtk::Menu* menu() { return menu_.get(); }

  private:
    void add(Gtk::MenuItem* item, const std::string& tag);

    std::unique_ptr<Gtk::Menu> menu_;
};

}  // namespace tsd
