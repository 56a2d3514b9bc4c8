/*
 * Makes a fresh folder through GLib, which fills in the six X's, and removes it with everything in
 * it when the object ends.
 */
#include "support/TempDir.h"

#include <glib.h>

#include <stdexcept>

namespace tsd::test {

TempDir::TempDir() {
    GError* error = nullptr;
    char* dir = g_dir_make_tmp("tsd-test-XXXXXX", &error);
    if (!dir) {
        // The message is copied before g_clear_error frees it.
        std::string message = error ? error->message : "g_dir_make_tmp failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    path_ = dir;
    g_free(dir);
}

TempDir::~TempDir() {
    // Errors are ignored, so an already-removed folder never makes the destructor throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tsd::test
