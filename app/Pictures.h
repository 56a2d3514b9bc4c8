#pragma once

#include <gdkmm/pixbuf.h>

#include <string_view>

namespace tsd {

// The pictures delivered with the program, each loaded on first use and kept for the
// life of the process. An accessor answers none while its picture cannot be loaded and
// tries again at the next call.
class Pictures {
  public:
    // The program's logo ("long" itself is a C++ keyword).
    static Glib::RefPtr<Gdk::Pixbuf> long_();
    // The platform logo of the About window.
    static Glib::RefPtr<Gdk::Pixbuf> qvt_long();
    // The About window's background.
    static Glib::RefPtr<Gdk::Pixbuf> v4_bg();

    // Decodes the embedded picture file `path` (below resources/); none when it is
    // missing or not a picture.
    static Glib::RefPtr<Gdk::Pixbuf> load(std::string_view path);
};

}  // namespace tsd
