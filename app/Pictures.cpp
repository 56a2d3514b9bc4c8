/*
 * Decodes picture files embedded in the program into pixbufs and hands out each named picture
 * through its own static slot, so a picture is decoded at most once and a failed load is tried
 * again at the next call.
 */
#include "app/Pictures.h"

#include <gdkmm/pixbufloader.h>

#include "app/PictureSlot.h"
#include "resources/EmbeddedResources.h"

namespace tsd {

Glib::RefPtr<Gdk::Pixbuf> Pictures::load(std::string_view path) {
    try {
        if (!EmbeddedResources::exists(path))
            return {};
        const std::string bytes = EmbeddedResources::text(path);
        auto loader = Gdk::PixbufLoader::create();
        // The whole file goes to the loader in one write; close() finishes decoding and raises
        // Glib::Error when the bytes are no picture.
        loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
        loader->close();
        return loader->get_pixbuf();
    } catch (const Glib::Error&) {
        // A damaged picture is drawn as nothing rather than breaking the window painting it.
        return {};
    }
}

Glib::RefPtr<Gdk::Pixbuf> Pictures::long_() {
    // A function-local static, built at the first call and kept for the process.
    static PictureSlot slot([] { return load("pictures/long.png"); });
    return slot.get();
}

Glib::RefPtr<Gdk::Pixbuf> Pictures::qvt_long() {
    static PictureSlot slot([] { return load("pictures/qvt_long.png"); });
    return slot.get();
}

Glib::RefPtr<Gdk::Pixbuf> Pictures::v4_bg() {
    static PictureSlot slot([] { return load("pictures/v4_bg.png"); });
    return slot.get();
}

}  // namespace tsd
