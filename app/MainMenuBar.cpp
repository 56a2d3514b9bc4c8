/*
 * Builds the application menu bar from one static table of items, turning each row into a Gio
 * action with a mnemonic caption and a keyboard accelerator. Each action either calls a handler
 * installed with bind or, for Edit commands, acts on the focused widget: first through an action
 * that widget registered with registerControl, else through the widget's own clipboard and
 * selection calls. updateEnabled runs the same dispatch in query mode to decide whether each
 * command could run now, so it has to be called again as focus moves. Entries are keyed by folded
 * name, so find, bind, isEnabled and choose use the same key that addMenu stored.
 */
#include "app/MainMenuBar.h"

#include <gtkmm/editable.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "toolkit/Text.h"

namespace tsd {

namespace {
// Where a control keeps the action it registered for an Edit command.
std::string controlKey(MainMenuBar::EditCommand command) {
    // The command's numeric value keeps keys distinct, so one widget can carry a separate action
    // for each command, e.g. Cut and Paste under two keys.
    return "tsd-edit-command-" + std::to_string(static_cast<int>(command));
}
}  // namespace

const std::vector<MainMenuBar::Item>& MainMenuBar::items() {
    // Rows name their parent menu by that menu's own row name. A caption of "-" marks a separator,
    // and an empty shortcut means no accelerator.
    static const std::vector<Item> kItems = {
        {"FileMenu", "", "&File", ""},
        {"FileNew", "FileMenu", "New", "Ctrl+N"},
        {"FileQuit", "FileMenu", "&Quit", "Ctrl+Q"},
        {"EditMenu", "", "&Edit", ""},
        {"EditUndo", "EditMenu", "&Undo", "Ctrl+Z", EditCommand::Undo},
        {"EditSeparator1", "EditMenu", "-", ""},
        {"EditCut", "EditMenu", "Cu&t", "Ctrl+X", EditCommand::Cut},
        {"EditCopy", "EditMenu", "&Copy", "Ctrl+C", EditCommand::Copy},
        {"EditPaste", "EditMenu", "&Paste", "Ctrl+V", EditCommand::Paste},
        {"EditClear", "EditMenu", "&Delete", "", EditCommand::Clear},
        {"EditSeparator2", "EditMenu", "-", ""},
        {"EditSelectAll", "EditMenu", "Select &All", "Ctrl+A", EditCommand::SelectAll},
        {"HelpMenu", "", "&Help", ""},
    };
    return kItems;
}

// Converts the "&" mnemonic marker to GTK's "_": "Cu&t" becomes "Cu_t", "&&" yields a literal "&",
// and a literal "_" is doubled so GTK does not take it as a mnemonic.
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

// Each part before a "+" is a modifier, unrecognised ones are dropped, and the last part is the
// key: "Ctrl+Z" gives "<Primary>" followed by the folded "Z".
std::string MainMenuBar::accelerator(const std::string& shortcut) {
    if (shortcut.empty())
        return {};
    std::string result;
    std::string rest = shortcut;
    // The loop stops when the "+" is the last character, so in "Ctrl++" the trailing "+" stays as
    // the key.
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
    // No focus is passed, so only entries that already have a handler come up enabled.
    updateEnabled(nullptr);
}

void MainMenuBar::addMenu(const char* name) {
    auto section = Gio::Menu::create();
    auto menu = Gio::Menu::create();
    menu->append_section(section);
    for (const Item& item : items()) {
        if (std::string(item.name) == name) {
            // The submenu is attached before its rows are added; they still show because the bar
            // holds the same menu object that the loop goes on to fill.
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
        Entry& entry = entries_[Text::fold(item.name)];  // map entries stay where they are
        // The action is named after the item, so "app." plus that name is what both the menu row
        // and the accelerator refer to.
        entry.action = Gio::SimpleAction::create(item.name);
        entry.command = item.command;
        entry.action->signal_activate().connect(
            [this, &entry](const Glib::VariantBase&) { run(entry); });
        app_.add_action(entry.action);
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

MainMenuBar::Entry* MainMenuBar::find(const std::string& name) {
    const auto found = entries_.find(Text::fold(name));
    return found == entries_.end() ? nullptr : &found->second;
}

const MainMenuBar::Entry* MainMenuBar::find(const std::string& name) const {
    const auto found = entries_.find(Text::fold(name));
    return found == entries_.end() ? nullptr : &found->second;
}

// A handler takes precedence over the Edit command in run. The enabling here survives later
// updateEnabled calls, because a set handler always enables its action.
void MainMenuBar::bind(const std::string& name, std::function<bool()> handler) {
    if (Entry* entry = find(name)) {
        entry->handler = std::move(handler);
        entry->action->set_enabled(true);
    }
}

// The name picks the Edit command whose slot the action fills, and rows without a command store
// nothing. The heap copy is freed by the destroy notify when the widget goes away or a later
// registration for the same command replaces it.
void MainMenuBar::registerControl(Gtk::Widget& control, const std::string& name,
                                  std::function<void()> action) {
    EditCommand command = EditCommand::None;
    for (const Item& item : items()) {
        if (Text::equals(item.name, name))
            command = item.command;
    }
    if (command == EditCommand::None)
        return;
    g_object_set_data_full(G_OBJECT(control.gobj()), controlKey(command).c_str(),
                           new std::function<void()>(std::move(action)),
                           [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Gtk::Widget* MainMenuBar::focusedControl() const {
    Gtk::Window* window = app_.get_active_window();
    return window ? window->get_focus() : nullptr;
}

// With run false nothing is done, and the result only says whether the command applies;
// updateEnabled uses this. A registered action wins over the widget's built-in handling. Cut,
// Paste and Delete need the widget to be editable; Copy and Select All do not.
bool MainMenuBar::editAction(EditCommand command, Gtk::Widget* control, bool run) {
    if (!control || command == EditCommand::None)
        return false;
    if (auto* registered = static_cast<std::function<void()>*>(
            g_object_get_data(G_OBJECT(control->gobj()), controlKey(command).c_str()))) {
        if (run)
            (*registered)();
        return true;
    }
    const auto is = [command](EditCommand wanted) { return command == wanted; };
    if (auto* field = dynamic_cast<Gtk::Editable*>(control)) {
        const bool editable = field->get_editable();
        if (is(EditCommand::Cut) && editable) {
            if (run)
                field->cut_clipboard();
        } else if (is(EditCommand::Copy)) {
            if (run)
                field->copy_clipboard();
        } else if (is(EditCommand::Paste) && editable) {
            if (run)
                field->paste_clipboard();
        } else if (is(EditCommand::Clear) && editable) {
            if (run)
                field->delete_selection();
        } else if (is(EditCommand::SelectAll)) {
            // An end of -1 selects through the last character.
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
        if (is(EditCommand::Cut) && editable) {
            if (run)
                buffer->cut_clipboard(clipboard, true);
        } else if (is(EditCommand::Copy)) {
            if (run)
                buffer->copy_clipboard(clipboard);
        } else if (is(EditCommand::Paste) && editable) {
            if (run)
                buffer->paste_clipboard(clipboard);
        } else if (is(EditCommand::Clear) && editable) {
            if (run)
                buffer->erase_selection(true, true);
        } else if (is(EditCommand::SelectAll)) {
            if (run)
                buffer->select_range(buffer->begin(), buffer->end());
        } else {
            return false;
        }
        return true;
    }
    // Only a selectable label offers Copy and Select All. Copy works by emitting the label's
    // copy-clipboard keybinding signal.
    if (auto* label = dynamic_cast<Gtk::Label*>(control); label && label->get_selectable()) {
        if (is(EditCommand::Copy)) {
            if (run)
                g_signal_emit_by_name(label->gobj(), "copy-clipboard");
        } else if (is(EditCommand::SelectAll)) {
            if (run)
                label->select_region(0, -1);
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// Call this whenever focus changes, passing the newly focused widget; a null focus leaves only
// handler-backed entries enabled.
void MainMenuBar::updateEnabled(Gtk::Widget* focus) {
    for (auto& [key, entry] : entries_)
        entry.action->set_enabled(entry.handler || editAction(entry.command, focus, false));
}

bool MainMenuBar::isEnabled(const std::string& name) const {
    const Entry* entry = find(name);
    return entry && entry->action->get_enabled();
}

// Returns the handler's result, or whether the Edit command applied to the focused widget of the
// active window.
bool MainMenuBar::run(Entry& entry) {
    if (entry.handler)
        return entry.handler();
    return editAction(entry.command, focusedControl(), true);
}

// An unknown name gives false. The action's enabled state is not consulted here.
bool MainMenuBar::choose(const std::string& name) {
    Entry* entry = find(name);
    return entry && run(*entry);
}

}  // namespace tsd
