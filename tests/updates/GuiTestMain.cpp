#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

// Window tests need GTK and the C++ bindings set up before the first widget; listing the
// tests (at build time) needs no display.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    gtk_init(&argc, &argv);
    Gtk::Main::init_gtkmm_internals();
    return RUN_ALL_TESTS();
}
