#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdio>

#include "support/PrivateHome.h"

// For test programs that need GTK (and so a display) while they run, but not while the
// build lists their tests. Each run gets a home of its own before GTK starts: the program
// under test writes the user's folders (caches, settings, web data), and a test must
// never write the home of whoever runs it. CTest runs every test in a process of its own,
// many at once, so the home is the process's, made here and removed at its end.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const tsd::test::PrivateHome home("tsd-test-home");
    // Without a display GTK would end the process at once, leaving the home behind.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "No display to run the test program on.\n");
        return 1;
    }
    const Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
