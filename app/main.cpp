#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "BuildConfig.h"

int main() {
    // No command line is read: the program opens no document handed to it.
    auto app = Gtk::Application::create(tsd::build::kBundleIdentifier);
    Gtk::Window window;
    window.set_title("TessaronSuite Documentation Viewer");
    window.set_default_size(664, 412);
    return app->run(window);
}
