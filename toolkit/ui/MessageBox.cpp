/*
 * Shows a modal message box with one OK button, as information or error, centred and tied to the
 * parent window when one is given.
 */
#include "toolkit/ui/MessageBox.h"

#include <gtkmm/messagedialog.h>

namespace tsd::ui {

namespace {
void run(const std::string& message, Gtk::MessageType type, Gtk::Window* parent) {
    // The message is plain text, not markup.
    Gtk::MessageDialog dialog(message, false, type, Gtk::BUTTONS_OK, true);
    if (parent)
        dialog.set_transient_for(*parent);
    dialog.set_position(Gtk::WIN_POS_CENTER);
    dialog.run();
}
}  // namespace

void MessageBox::show(const std::string& message, Gtk::Window* parent) {
    run(message, Gtk::MESSAGE_INFO, parent);
}

void MessageBox::showError(const std::string& message, Gtk::Window* parent) {
    run(message, Gtk::MESSAGE_ERROR, parent);
}

}  // namespace tsd::ui
