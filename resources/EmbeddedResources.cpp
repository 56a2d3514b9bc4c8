/*
 * Reads files built into the program as a GResource bundle, addressed by paths relative to one
 * fixed prefix: text returns a file's whole contents or throws IOException, and exists only checks
 * for one.
 */
#include "resources/EmbeddedResources.h"

#include <gio/gio.h>

#include <memory>

#include "toolkit/GLibDeleters.h"
#include "toolkit/RuntimeException.h"

extern "C" GResource* tsd_resources_get_resource(void);
extern "C" void tsd_resources_register_resource(void);

namespace tsd {

namespace {
constexpr std::string_view kPrefix = "/com/tessaron/suitedocs/";

// The bundle is set up on first use rather than by a constructor function, which a
// static library would drop.
GResource* bundle() {
    // A function-local static is initialised once, so the bundle is registered on the first lookup
    // only.
    static GResource* const resource = [] {
        tsd_resources_register_resource();
        return tsd_resources_get_resource();
    }();
    return resource;
}

std::string resourcePath(std::string_view path) {
    return std::string(kPrefix) + std::string(path);
}
}  // namespace

std::string EmbeddedResources::text(std::string_view path) {
    GError* raw = nullptr;
    std::unique_ptr<GBytes, BytesUnref> bytes(g_resource_lookup_data(
        bundle(), resourcePath(path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
    // Wrapping the error as well frees it on every path, including success, where it stays null.
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (!bytes) {
        throw IOException("The embedded file '" + std::string(path) +
                          "' is missing: " + (error ? error->message : "unknown error"));
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // The length comes from the bytes, so contents holding NUL bytes are kept whole.
    return std::string(data, size);
}

bool EmbeddedResources::exists(std::string_view path) {
    return g_resource_get_info(bundle(), resourcePath(path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                               nullptr, nullptr, nullptr);
}

}  // namespace tsd
