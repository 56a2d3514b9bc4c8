#pragma once

#include <glib-object.h>

namespace tsd {

// Deleters for the GLib objects held in std::unique_ptr across the program.
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct BytesUnref {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
// A source is taken off its main context before its last reference goes, so a timer held
// this way never fires once its holder is gone.
struct SourceDestroy {
    void operator()(GSource* s) const {
        g_source_destroy(s);
        g_source_unref(s);
    }
};

}  // namespace tsd
