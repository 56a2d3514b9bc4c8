/*
 * Keeps a cached dark flag current from the portal's SettingChanged signal and GNOME's
 * changed::color-scheme signal. What the callbacks touch lives in a State held strongly only by
 * the watch. Each subscription owns a separate weak reference, so a notice after destruction fails
 * to lock and does nothing. Both signals lead to State::update, which recomputes the flag and
 * calls Changed only when it flips.
 */
#include "toolkit/ui/DarkModeWatch.h"

#include <gio/gio.h>

#include <optional>

#include "toolkit/ui/DarkMode.h"

namespace tsd::ui {

struct DarkModeWatch::State {
    DarkModeWatch* owner = nullptr;
    std::optional<bool> portal;  // the portal's last word; GNOME's settings when it has none
    bool dark = false;
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    GSettings* gnome = nullptr;
    gulong gnomeHandler = 0;

    void update() {
        const bool before = dark;
        // The portal's last value wins. Without one, GNOME's setting is read afresh, and no answer
        // at all counts as light.
        dark = portal ? *portal : DarkMode::gnomePreference().value_or(false);
        if (dark != before && owner && owner->Changed)
            owner->Changed();
    }
};

namespace {
using StateRef = std::weak_ptr<DarkModeWatch::State>;

// Callbacks get a weak reference, freed by GLib when the subscription ends: a notice still
// queued when the watch goes away finds nothing to update.
void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer data) {
    auto state = static_cast<StateRef*>(data)->lock();
    // g_variant_get needs parameters of its format's type, so any other signature is ignored.
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // &s borrows the strings from parameters, while v hands out a new reference that is released
    // at the end.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_strcmp0(key, "color-scheme") == 0) {
        // Some portals wrap the value once more.
        while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
            GVariant* inner = g_variant_get_variant(value);
            g_variant_unref(value);
            value = inner;
        }
        // A value that is not a uint32, or a 0 meaning no preference, clears the portal's word, so
        // GNOME's setting decides.
        state->portal = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)
                            ? DarkMode::fromColorScheme(g_variant_get_uint32(value))
                            : std::nullopt;
        state->update();
    }
    g_variant_unref(value);
}

void onGnomeChanged(GSettings*, gchar*, gpointer data) {
    if (auto state = static_cast<StateRef*>(data)->lock())
        state->update();
}

// The defaulted closure argument lets this serve as a GClosureNotify directly and, through the
// lambda, as the subscription's GDestroyNotify.
void freeRef(gpointer data, GClosure* = nullptr) {
    delete static_cast<StateRef*>(data);
}

}  // namespace

DarkModeWatch::DarkModeWatch() : state_(std::make_shared<State>()) {
    // This raw pointer stays valid because the watch can be neither copied nor moved. The
    // destructor clears it.
    state_->owner = this;
    // Without a session bus, the watch relies on GNOME's settings alone.
    state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (state_->bus) {
        state_->subscription = g_dbus_connection_signal_subscribe(
            state_->bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings",
            "SettingChanged", "/org/freedesktop/portal/desktop", "org.freedesktop.appearance",
            G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, new StateRef(state_),
            [](gpointer data) { freeRef(data); });
    }
    if (DarkMode::gnomeHasColorScheme()) {
        state_->gnome = g_settings_new("org.gnome.desktop.interface");
        state_->gnomeHandler = g_signal_connect_data(
            state_->gnome, "changed::color-scheme", G_CALLBACK(onGnomeChanged),
            new StateRef(state_), freeRef, GConnectFlags(0));
    }
    // Subscribed first, so that a change while we ask is not lost.
    state_->portal = DarkMode::portalPreference();
    // This is the same rule as update, but it does not call Changed for the initial value.
    state_->dark = state_->portal ? *state_->portal : DarkMode::gnomePreference().value_or(false);
}

DarkModeWatch::~DarkModeWatch() {
    // Cleared first, so an update that still runs before the subscriptions end cannot call
    // Changed.
    state_->owner = nullptr;
    if (state_->gnome) {
        g_signal_handler_disconnect(state_->gnome, state_->gnomeHandler);
        g_object_unref(state_->gnome);
    }
    if (state_->bus) {
        if (state_->subscription)
            g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
        g_object_unref(state_->bus);
    }
}

bool DarkModeWatch::isDark() const {
    return state_->dark;
}

}  // namespace tsd::ui
