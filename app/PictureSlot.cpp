/*
 * Returns the kept picture, or runs the loader and keeps a non-empty result.
 */
#include "app/PictureSlot.h"

namespace tsd {

Glib::RefPtr<Gdk::Pixbuf> PictureSlot::get() {
    if (picture_)
        return picture_;
    auto loaded = loader_ ? loader_() : Glib::RefPtr<Gdk::Pixbuf>();
    if (loaded)
        picture_ = loaded;
    return loaded;
}

}  // namespace tsd
