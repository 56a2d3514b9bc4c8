#pragma once

#include <gdkmm/pixbuf.h>

#include <functional>

namespace tsd {

// A picture loaded on first use and kept. A load that yields no picture leaves the slot
// empty, so the next use tries again.
class PictureSlot {
  public:
    using Loader = std::function<Glib::RefPtr<Gdk::Pixbuf>()>;

    explicit PictureSlot(Loader loader) : loader_(std::move(loader)) {}

    Glib::RefPtr<Gdk::Pixbuf> get();

  private:
    Loader loader_;
    Glib::RefPtr<Gdk::Pixbuf> picture_;
};

}  // namespace tsd
