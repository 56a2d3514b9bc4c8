/*
 * Copies GLib's user data and temporary folder strings, which GLib owns, into paths.
 */
#include "toolkit/UserFolders.h"

#include <glib.h>

namespace tsd {

std::filesystem::path UserFolders::applicationData() {
    return g_get_user_data_dir();
}

std::filesystem::path UserFolders::temporary() {
    return g_get_tmp_dir();
}

}  // namespace tsd
