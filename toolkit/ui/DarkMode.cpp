/*
 * Reads the desktop's light or dark preference from the portal's Settings service on the session
 * bus and from GNOME's interface settings, both mapped through fromColorScheme. systemPreference
 * lets the portal's answer win. It asks GNOME only when the portal is unreachable, fails or has no
 * preference. followSystem copies the result into GTK's prefer-dark setting.
 */
#include "toolkit/ui/DarkMode.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

#include "toolkit/GLibDeleters.h"

namespace tsd::ui {

namespace {
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

std::optional<bool> askPortal() {
    GError* error = nullptr;
    std::unique_ptr<GDBusConnection, ObjectUnref> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // Never start a portal just to ask, and never wait long: start-up must not stall.
    Variant reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 300, nullptr, &error));
    // Any bus or call failure counts as no answer, and the error is freed.
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // The answer is a variant, wrapped once more by older portals.
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    Variant outer(value);
    // outer always holds the innermost value reached so far. Resetting it frees the wrapper just
    // unwrapped, and leaving the function frees the last one.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        value = g_variant_get_variant(value);
        outer.reset(value);
    }
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        return DarkMode::fromColorScheme(g_variant_get_uint32(value));
    return std::nullopt;
}

std::optional<bool> askGnomeSettings() {
    // g_settings_new aborts on a schema that is not installed, so the schema and key are checked
    // first.
    if (!DarkMode::gnomeHasColorScheme())
        return std::nullopt;
    std::unique_ptr<GSettings, ObjectUnref> settings(g_settings_new("org.gnome.desktop.interface"));
    const int scheme = g_settings_get_enum(settings.get(), "color-scheme");
    // The enum reads default 0, prefer-dark 1, prefer-light 2, as the portal does.
    return DarkMode::fromColorScheme(static_cast<guint32>(scheme));
}
}  // namespace

// org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
std::optional<bool> DarkMode::fromColorScheme(unsigned scheme) {
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    // 0 (no preference) and any unknown value give no answer, so callers fall back.
    return std::nullopt;
}

bool DarkMode::gnomeHasColorScheme() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    // The lookup is recursive, so parent schema sources are searched too.
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return false;
    const bool known = g_settings_schema_has_key(schema, "color-scheme");
    g_settings_schema_unref(schema);
    return known;
}

std::optional<bool> DarkMode::portalPreference() {
    return askPortal();
}

std::optional<bool> DarkMode::gnomePreference() {
    return askGnomeSettings();
}

std::optional<bool> DarkMode::systemPreference() {
    if (auto fromPortal = askPortal())
        return fromPortal;
    return askGnomeSettings();
}

void DarkMode::followSystem() {
    const auto dark = systemPreference();
    GtkSettings* settings = gtk_settings_get_default();
    // Without a preference, or without default GTK settings, the theme is left as it is.
    if (dark && settings)
        g_object_set(settings, "gtk-application-prefer-dark-theme", *dark ? TRUE : FALSE, nullptr);
}

}  // namespace tsd::ui
