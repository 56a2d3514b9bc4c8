#pragma once

#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <gtkmm/application.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace tsd {

// The application's menu bar: File (New, Quit), Edit (the standard editing items) and an
// empty Help menu. Every item is an application action named after the item; its
// shortcut works in every window of the application. An item is enabled only while
// something answers it: a handler bound to it, or for the Edit items the focused control.
class MainMenuBar {
  public:
    // What an Edit item asks of the focused control; None for the other items.
    enum class EditCommand { None, Undo, Cut, Copy, Paste, Clear, SelectAll };

    struct Item {
        const char* name;      // the item's name, also its action's name
        const char* menu;      // the name of the menu it belongs to
        const char* caption;   // "&" marks the access key; "-" is a separator
        const char* shortcut;  // e.g. "Ctrl+N"; empty for none
        EditCommand command = EditCommand::None;
    };

    // Builds File, Edit and Help, in this order, and installs them as `app`'s menu bar.
    explicit MainMenuBar(Gtk::Application& app);

    // Every menu and item in menu-bar order.
    static const std::vector<Item>& items();
    // The toolkit's form of a caption ("Cu&t" -> "Cu_t") and of a shortcut
    // ("Ctrl+N" -> "<Primary>n").
    static std::string mnemonicCaption(const std::string& caption);
    static std::string accelerator(const std::string& shortcut);

    Glib::RefPtr<Gio::Menu> model() const { return bar_; }
    // Binds the handler that answers item `name` (answering true when it handled it).
    void bind(const std::string& name, std::function<bool()> handler);
    // Makes `control` answer the Edit item `name` with `action` while it has the focus.
    static void registerControl(Gtk::Widget& control, const std::string& name,
                                std::function<void()> action);
    // The focus moved or another window became active: enable what can be answered now.
    void updateEnabled(Gtk::Widget* focus);
    bool isEnabled(const std::string& name) const;
    // Runs item `name` as choosing it from the menu does; false when nothing answered.
    bool choose(const std::string& name);

  private:
    // One item's action and what answers it. The action runs its own entry: nothing is
    // looked up by name or caption when an item is chosen.
    struct Entry {
        Glib::RefPtr<Gio::SimpleAction> action;
        EditCommand command = EditCommand::None;
        std::function<bool()> handler;
    };

    void FileMenu();
    void EditMenu();
    void HelpMenu();
    void addMenu(const char* name);
    Entry* find(const std::string& name);
    const Entry* find(const std::string& name) const;
    bool run(Entry& entry);
    Gtk::Widget* focusedControl() const;
    static bool editAction(EditCommand command, Gtk::Widget* control, bool run);

    Gtk::Application& app_;
    Glib::RefPtr<Gio::Menu> bar_;
    std::map<std::string, Entry> entries_;  // by the folded item name
};

}  // namespace tsd
