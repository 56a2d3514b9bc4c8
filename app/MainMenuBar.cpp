#include "app/MainMenuBar.h"

#include <gtkmm/editable.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "toolkit/Text.h"

namespace tsd {

namespace {
std::string controlKey(const std::string& name) {
    return "tsd-menu-item-" + Text::fold(name);
}
}  // namespace

const std::vector<MainMenuBar::Item>& MainMenuBar::items() {
    static const std::vector<Item> kItems = {
        {"FileMenu", "", "&File", ""},
        {"FileNew", "FileMenu", "New", "Ctrl+N"},
        {"FileQuit", "FileMenu", "&Quit", "Ctrl+Q"},
        {"EditMenu", "", "&Edit", ""},
        {"EditUndo", "EditMenu", "&Undo", "Ctrl+Z"},
        {"EditSeparator1", "EditMenu", "-", ""},
        {"EditCut", "EditMenu", "Cu&t", "Ctrl+X"},
        {"EditCopy", "EditMenu", "&Copy", "Ctrl+C"},
        {"EditPaste", "EditMenu", "&Paste", "Ctrl+V"},
        {"EditClear", "EditMenu", "&Delete", ""},
        {"EditSeparator2", "EditMenu", "-", ""},
        {"EditSelectAll", "EditMenu", "Select &All", "Ctrl+A"},
        {"HelpMenu", "", "&Help", ""},
    };
    return kItems;
}

std::string MainMenuBar::mnemonicCaption(const std::string& caption) {
    std::string result;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c == '&' && i + 1 < caption.size() && caption[i + 1] == '&') {
            result += '&';
            ++i;
        } else if (c == '&') {
            result += '_';
        } else if (c == '_') {
            result += "__";
        } else {
            result += c;
        }
    }
    return result;
}

std::string MainMenuBar::accelerator(const std::string& shortcut) {
    if (shortcut.empty())
        return {};
    std::string result;
    std::string rest = shortcut;
    for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();
         rest = rest.substr(plus + 1)) {
        const std::string modifier = rest.substr(0, plus);
        if (Text::equals(modifier, "Ctrl")) {
            result += "<Primary>";
        } else if (Text::equals(modifier, "Shift")) {
            result += "<Shift>";
        } else if (Text::equals(modifier, "Alt")) {
            result += "<Alt>";
        }
    }
    return result + Text::fold(rest);
}

MainMenuBar::MainMenuBar(Gtk::Application& app) : app_(app), bar_(Gio::Menu::create()) {
    FileMenu();
    EditMenu();
    HelpMenu();
    app_.set_menubar(bar_);
    updateEnabled(nullptr);
}

void MainMenuBar::addMenu(const char* name) {
    auto section = Gio::Menu::create();
    auto menu = Gio::Menu::create();
    menu->append_section(section);
    for (const Item& item : items()) {
        if (std::string(item.name) == name) {
            bar_->append_submenu(mnemonicCaption(item.caption), menu);
            continue;
        }
        if (std::string(item.menu) != name)
            continue;
        if (std::string(item.caption) == "-") {
            // A separator starts a new section.
            section = Gio::Menu::create();
            menu->append_section(section);
            continue;
        }
        auto action = Gio::SimpleAction::create(item.name);
        const std::string itemName = item.name;
        action->signal_activate().connect(
            [this, itemName](const Glib::VariantBase&) { choose(itemName); });
        app_.add_action(action);
        actions_[item.name] = action;
        section->append(mnemonicCaption(item.caption), std::string("app.") + item.name);
        if (*item.shortcut) {
            app_.set_accel_for_action(std::string("app.") + item.name, accelerator(item.shortcut));
        }
    }
}

void MainMenuBar::FileMenu() {
    addMenu("FileMenu");
}
void MainMenuBar::EditMenu() {
    addMenu("EditMenu");
}
void MainMenuBar::HelpMenu() {
    addMenu("HelpMenu");
}

void MainMenuBar::bind(const std::string& name, std::function<bool()> handler) {
    for (auto& [key, action] : actions_) {
        if (!Text::equals(key, name))
            continue;
        handlers_[key] = std::move(handler);
        action->set_enabled(true);
        return;
    }
}

void MainMenuBar::registerControl(Gtk::Widget& control, const std::string& name,
                                  std::function<void()> action) {
    g_object_set_data_full(G_OBJECT(control.gobj()), controlKey(name).c_str(),
                           new std::function<void()>(std::move(action)),
                           [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Gtk::Widget* MainMenuBar::focusedControl() const {
    Gtk::Window* window = app_.get_active_window();
    return window ? window->get_focus() : nullptr;
}

bool MainMenuBar::editAction(const std::string& name, Gtk::Widget* control, bool run) {
    if (!control)
        return false;
    if (auto* registered = static_cast<std::function<void()>*>(
            g_object_get_data(G_OBJECT(control->gobj()), controlKey(name).c_str()))) {
        if (run)
            (*registered)();
        return true;
    }
    const auto is = [&](const char* item) { return Text::equals(name, item); };
    if (auto* field = dynamic_cast<Gtk::Editable*>(control)) {
        const bool editable = field->get_editable();
        if (is("EditCut") && editable) {
            if (run)
                field->cut_clipboard();
        } else if (is("EditCopy")) {
            if (run)
                field->copy_clipboard();
        } else if (is("EditPaste") && editable) {
            if (run)
                field->paste_clipboard();
        } else if (is("EditClear") && editable) {
            if (run)
                field->delete_selection();
        } else if (is("EditSelectAll")) {
            if (run)
                field->select_region(0, -1);
        } else {
            return false;
        }
        return true;
    }
    if (auto* area = dynamic_cast<Gtk::TextView*>(control)) {
        auto buffer = area->get_buffer();
        const bool editable = area->get_editable();
        auto clipboard = area->get_clipboard("CLIPBOARD");
        if (is("EditCut") && editable) {
            if (run)
                buffer->cut_clipboard(clipboard, true);
        } else if (is("EditCopy")) {
            if (run)
                buffer->copy_clipboard(clipboard);
        } else if (is("EditPaste") && editable) {
            if (run)
                buffer->paste_clipboard(clipboard);
        } else if (is("EditClear") && editable) {
            if (run)
                buffer->erase_selection(true, true);
        } else if (is("EditSelectAll")) {
            if (run)
                buffer->select_range(buffer->begin(), buffer->end());
        } else {
            return false;
        }
        return true;
    }
    if (auto* label = dynamic_cast<Gtk::Label*>(control); label && label->get_selectable()) {
        if (is("EditCopy")) {
            if (run)
                g_signal_emit_by_name(label->gobj(), "copy-clipboard");
        } else if (is("EditSelectAll")) {
            if (run)
                label->select_region(0, -1);
        } else {
            return false;
        }
        return true;
    }
    return false;
}

void MainMenuBar::updateEnabled(Gtk::Widget* focus) {
    for (auto& [name, action] : actions_) {
        action->set_enabled(handlers_.count(name) > 0 || editAction(name, focus, false));
    }
}

bool MainMenuBar::isEnabled(const std::string& name) const {
    for (const auto& [key, action] : actions_) {
        if (Text::equals(key, name))
            return action->get_enabled();
    }
    return false;
}

bool MainMenuBar::choose(const std::string& name) {
    for (auto& [key, handler] : handlers_) {
        if (Text::equals(key, name) && handler)
            return handler();
    }
    return editAction(name, focusedControl(), true);
}

}  // namespace tsd
