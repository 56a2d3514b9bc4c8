/*
 * Checks that the dark-mode code reads the desktop portal's colour scheme over D-Bus, falls back
 * to GNOME's settings, and follows change notices. Each test starts a private session bus in
 * SetUp. Where a test uses a FakePortal, it connects to that bus from its own thread, owns the
 * portal name, and answers Read calls with the scheme it was built with or was last given through
 * change(). The tests then query DarkMode or a DarkModeWatch and count how often the portal was
 * read. In these tests 1 makes the preference dark, 2 makes it light, and 0 gives no preference.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "support/MainLoop.h"
#include "toolkit/ui/DarkMode.h"
#include "toolkit/ui/DarkModeWatch.h"

using tsd::ui::DarkMode;
using tsd::ui::DarkModeWatch;

namespace {
// Introspection for the single Settings.Read method the fake answers: two string arguments in, one
// variant out.
const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method></interface></node>";

// A desktop portal on the session bus that answers one colour scheme, served from a
// thread of its own so that the synchronous question from the test thread gets through.
class FakePortal {
  public:
    // Blocks until serve() owns the name on the bus, so a question asked right after construction
    // reaches this portal.
    explicit FakePortal(guint32 scheme) : scheme_(scheme) {
        thread_ = std::thread([this] { serve(); });
        while (!ready_)
            std::this_thread::yield();
    }
    // Quits the portal's loop from inside its own context, since the loop runs on the serving
    // thread; serve() then releases the name, object and connection before join returns.
    ~FakePortal() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
    }

    // How often the portal has been asked.
    int reads() const { return reads_; }

    // Switches the scheme and announces it as the desktop portal does.
    void change(guint32 scheme) {
        // Stored first so a Read after the notice also sees the new scheme; the signal itself is
        // emitted on the serving thread through its context.
        scheme_ = scheme;
        g_main_context_invoke(
            context_,
            [](gpointer self) -> gboolean {
                auto* portal = static_cast<FakePortal*>(self);
                g_dbus_connection_emit_signal(
                    portal->bus_, nullptr, "/org/freedesktop/portal/desktop",
                    "org.freedesktop.portal.Settings", "SettingChanged",
                    g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                  g_variant_new_uint32(portal->scheme_)),
                    nullptr);
                return G_SOURCE_REMOVE;
            },
            this);
    }

  private:
    void serve() {
        // A context of its own, made this thread's default, so the connection made below
        // dispatches its method calls on this thread and not in the test thread's loop.
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        // The session address here is the private bus that SetUp brought up; a new connection is
        // opened from this thread rather than sharing one with the test thread.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        bus_ = bus;
        g_free(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // Only the method-call slot is filled. The handler counts each Read and answers with the
        // current scheme, whatever namespace and key were asked for.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer self) {
                auto* portal = static_cast<FakePortal*>(self);
                ++portal->reads_;
                const guint32 scheme = portal->scheme_;
                // Answered wrapped twice, as older portals do.
                g_dbus_method_invocation_return_value(
                    invocation,
                    g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
            },
            nullptr,
            nullptr,
            {}};
        guint object =
            g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        // Asking for the name does not wait for the bus, so the loop below polls until the bus
        // reports an owner.
        guint owner = g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                                                   G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                                   nullptr, nullptr);
        // Wait until the name is ours before the test asks.
        while (!nameOwned(bus))
            g_main_context_iteration(context_, FALSE);
        // Set only now, so the constructor's spin ends once a reader can reach the portal.
        ready_ = true;
        // Serves until the destructor quits the loop, then tears down roughly in reverse order of
        // setup.
        g_main_loop_run(loop_);
        g_bus_unown_name(owner);
        g_dbus_connection_unregister_object(bus, object);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Asks the bus whether any connection owns the portal name; a failed or timed-out call (one
    // second) counts as not owned, so the caller's poll simply tries again.
    static bool nameOwned(GDBusConnection* bus) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.freedesktop.portal.Desktop"), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }

    // Atomic because change() writes it on the test thread while the method handler reads it on
    // the serving thread; reads_ is shared the same way.
    std::atomic<guint32> scheme_;
    std::atomic<int> reads_{0};
    // Set by serve() before ready_ and used by change() to emit the notice.
    GDBusConnection* bus_ = nullptr;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
};

// Each test gets a session bus of its own, so a portal it plays is never seen by other
// test programs running at the same time, and theirs never reaches it.
class DarkModeTest : public testing::Test {
  protected:
    void SetUp() override {
        // GNOME's settings as a fresh desktop has them: no colour preference.
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        // A private bus for each test, stopped in TearDown, so the name a FakePortal owns goes
        // away with the test.
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    void TearDown() override {
        g_test_dbus_stop(bus_);
        g_object_unref(bus_);
    }

  private:
    GTestDBus* bus_ = nullptr;
};

using DarkModeWatchTest = DarkModeTest;

// The toolkit setting that followSystem() changes, read back from GTK's default settings.
bool prefersDarkTheme() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}
}  // namespace

// One portal per scope: each is destroyed, giving up the name, before the next is made on the same
// bus.
TEST_F(DarkModeTest, FollowsTheDesktopPortal) {
    {
        FakePortal portal(1);
        EXPECT_EQ(DarkMode::systemPreference(), true);
        DarkMode::followSystem();
        EXPECT_TRUE(prefersDarkTheme());
    }
    {
        FakePortal portal(2);
        EXPECT_EQ(DarkMode::systemPreference(), false);
        DarkMode::followSystem();
        EXPECT_FALSE(prefersDarkTheme());
    }
    {
        // "No preference" leaves the toolkit's setting alone.
        FakePortal portal(0);
        // Set to dark beforehand, so still reading dark after followSystem() shows the setting was
        // left alone.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE,
                     nullptr);
        DarkMode::followSystem();
        EXPECT_TRUE(prefersDarkTheme());
    }
}

// No portal owns the name on this test's bus, so systemPreference() must answer no preference, and
// must do so within two seconds.
TEST_F(DarkModeTest, NoPortalIsNoPreferenceAndNoWait) {
    const auto started = std::chrono::steady_clock::now();
    // GNOME's settings, with the in-memory backend, hold their default "no preference".
    EXPECT_EQ(DarkMode::systemPreference(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(DarkModeWatchTest, AnswersFromTheCacheAndFollowsThePortalsNotices) {
    FakePortal portal(1);
    auto watch = std::make_unique<DarkModeWatch>();
    int changes = 0;
    watch->Changed = [&] { ++changes; };
    // Fifty queries, as repeated paints would make, must cost the portal only the one read checked
    // below.
    for (int paint = 0; paint < 50; ++paint)
        EXPECT_TRUE(watch->isDark());
    EXPECT_EQ(portal.reads(), 1);

    portal.change(2);
    // Running the main loop delivers the SettingChanged notice; the watch then answers from it
    // without asking the portal again.
    EXPECT_TRUE(tsd::test::runLoopUntil([&] { return changes == 1; }));
    EXPECT_FALSE(watch->isDark());
    // "No preference" from the portal falls back to GNOME's settings: light here.
    portal.change(0);
    // Waiting gives any Changed call time to arrive; the look stays light, so the count stays at
    // one and no new read is made.
    tsd::test::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(watch->isDark());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(portal.reads(), 1);

    // A notice that arrives after the watch has gone reaches nothing.
    portal.change(1);
    // The notice for scheme 1 has been sent but not yet delivered when the watch is destroyed;
    // running the loop afterwards must not call the destroyed watch's handler.
    watch.reset();
    tsd::test::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(changes, 1);
}

// Without a portal the watch reads org.gnome.desktop.interface from the in-memory backend chosen
// in SetUp, whose color-scheme starts at its default.
TEST_F(DarkModeWatchTest, FollowsGnomeSettingsWithoutAPortal) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
               : nullptr;
    // Skipped where the schema isn't installed, since g_settings_new aborts on an unknown schema.
    if (!schema)
        GTEST_SKIP() << "GNOME's interface settings are not installed";
    g_settings_schema_unref(schema);
    GSettings* gnome = g_settings_new("org.gnome.desktop.interface");
    DarkModeWatch watch;
    EXPECT_FALSE(watch.isDark());
    bool changed = false;
    watch.Changed = [&] { changed = true; };
    g_settings_set_string(gnome, "color-scheme", "prefer-dark");
    EXPECT_TRUE(tsd::test::runLoopUntil([&] { return changed; }));
    EXPECT_TRUE(watch.isDark());
    // The memory backend lasts as long as the process, so the key is put back for the tests that
    // follow.
    g_settings_reset(gnome, "color-scheme");
    g_object_unref(gnome);
}
