/*
 * Gives GLib's XDG user data folder and temporary folder as paths.
 */
#include "toolkit/SpecialFolder.h"

#include <glib.h>

namespace tsd {

std::filesystem::path SpecialFolder::applicationData() {
    return g_get_user_data_dir();
}

std::filesystem::path SpecialFolder::temporary() {
    return g_get_tmp_dir();
}

}  // namespace tsd
