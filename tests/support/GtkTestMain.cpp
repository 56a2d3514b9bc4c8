#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <optional>

// For test programs that need GTK (and so a display) while they run, but not while the
// build lists their tests.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::optional<Gtk::Main> kit;
    if (!testing::GTEST_FLAG(list_tests))
        kit.emplace(argc, argv);
    return RUN_ALL_TESTS();
}
