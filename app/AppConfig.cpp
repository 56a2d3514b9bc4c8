/*
 * Fills the configuration from build constants and the user's folders, and gives it desktop
 * services that pass an address, or a file turned into its address, to the desktop's default
 * handler.
 */
#include "app/AppConfig.h"

#include <gio/gio.h>

#include "BuildConfig.h"
#include "toolkit/UserFolders.h"

namespace tsd {

namespace {
bool launchDefault(const std::string& uri) {
    GError* error = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    // The error's detail is freed unread; callers learn of failure only through the returned
    // false.
    g_clear_error(&error);
    return ok;
}
}  // namespace

AppConfig AppConfig::builtIn() {
    AppConfig config;
    config.updateServer = build::kUpdateServer;
    config.bundleIdentifier = build::kBundleIdentifier;
    config.pagesIdentifier = build::kPagesIdentifier;
    config.applicationData = UserFolders::applicationData();
    config.temporary = UserFolders::temporary();
    config.openUri = launchDefault;
    config.openFile = [](const std::filesystem::path& file) {
        GFile* f = g_file_new_for_path(file.c_str());
        // The path becomes a file URI so that files open through the same default-handler launch
        // as addresses.
        char* uri = g_file_get_uri(f);
        const bool ok = launchDefault(uri);
        g_free(uri);
        g_object_unref(f);
        return ok;
    };
    return config;
}

}  // namespace tsd
