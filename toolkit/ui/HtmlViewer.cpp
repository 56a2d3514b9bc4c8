#include "toolkit/ui/HtmlViewer.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtkmm/widget.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "toolkit/Text.h"
#include "toolkit/UncaughtError.h"
#include "toolkit/ui/OptionMenuPopup.h"

namespace tsd::ui {

namespace {
// Deeper nesting than this means handlers keep starting scripts while they wait; the
// innermost ones answer none rather than grow the stack without bound.
constexpr int kMaxSyncDepth = 16;

// The page's web process may take at most a quarter of the machine's memory, and never
// more than this, nor less than the smallest limit a large documentation page can live
// with.
constexpr unsigned long long kLargestMemoryLimitMb = 2048;
constexpr unsigned long long kSmallestMemoryLimitMb = 512;
// How often the web process measures itself, in seconds (the guard also measures it from
// outside, where a busy page cannot delay it).
constexpr double kMemoryPollSeconds = 0.2;
// Where the process starts to give memory back, as parts of the limit: near the limit,
// so that an ordinary large page on a small machine is not made to release memory at
// every poll.
constexpr double kConservativeThreshold = 0.85;
constexpr double kStrictThreshold = 0.95;
// The viewer's own load commits within this time unless the page before holds its
// process (an unload handler that never ends); then it is made in a fresh process. A
// process that has shown no page holds nothing up, but may be slow to start on a busy
// machine: it gets much longer.
constexpr guint kCommitDeadlineMs = 2500;
constexpr guint kFirstCommitDeadlineMs = 30000;
// A process that holds this part of the limit after its page is loaded in a fresh one: the
// next page is judged by its own memory, not by what the last one left.
constexpr unsigned long long kFreshProcessAboveParts = 2;

struct ValueUnref {
    void operator()(JSCValue* v) const { g_object_unref(v); }
};
struct MemorySettingsFree {
    void operator()(WebKitMemoryPressureSettings* s) const {
        webkit_memory_pressure_settings_free(s);
    }
};
std::string fileUri(const std::filesystem::path& file) {
    std::unique_ptr<GFile, decltype(&g_object_unref)> gfile(g_file_new_for_path(file.c_str()),
                                                            g_object_unref);
    std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(gfile.get()), g_free);
    return uri.get();
}

// Replaces `file` whole: the bytes go into a new file beside it, which then takes its
// name. A reader of the old file keeps reading it, and a link planted at `file` is
// replaced rather than followed.
bool replaceFile(const std::filesystem::path& file, const std::string& bytes) {
    std::string temporary =
        (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            ok = n < 0 && errno == EINTR;
    }
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), file.c_str()) == 0)
        return true;
    g_unlink(temporary.c_str());
    return false;
}

// A download is cancelled before it has a destination, so nothing is ever written: the
// page's bytes would otherwise land in the user's folders under a name the page chose.
void refuseDownload(WebKitWebContext*, WebKitDownload* download) {
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                         webkit_download_cancel(d);
                         return TRUE;
                     }),
                     nullptr);
    webkit_download_cancel(download);
}

// A script dialog is answered at once and never shown: one shown would stay over the
// pages that follow and hold the page's process until someone answered it.
gboolean answerScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // The page never holds up the next one.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
        default:  // an alert needs no answer; a prompt answers none
            break;
    }
    return TRUE;
}

// A web address of the page asking for a password gets none, and no login dialog shows: one
// shown would stand over the page, keep the next page out until someone answered it, and
// ask in the window's name for whatever the page chose to call the password.
gboolean refuseAuthentication(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
    webkit_authentication_request_cancel(request);
    return TRUE;
}

// A file or colour chooser is refused before it shows: a modal dialog would stand over the
// window at the page's wish, and a file chosen would be read by the page and recorded among
// the user's recent files.
gboolean refuseFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

gboolean refuseColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, GdkRectangle*,
                            gpointer) {
    webkit_color_chooser_request_cancel(request);
    return TRUE;
}

// A link's or picture's menu entries that would open or save what they point to: a page
// goes nowhere else and saves nothing, so they would do nothing.
bool actionGoesNowhere(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return true;
        default:
            return false;
    }
}

// The menu offers only what works; separators left at an end or in a row go too. No
// menu shows when nothing is left.
gboolean trimContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult*, gpointer) {
    bool lastWasSeparator = true;  // none at the start
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (actionGoesNowhere(webkit_context_menu_item_get_stock_action(item)) ||
            (separator && lastWasSeparator)) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        lastWasSeparator = separator;
        ++i;
    }
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0 && webkit_context_menu_item_is_separator(webkit_context_menu_last(menu)))
        webkit_context_menu_remove(menu, webkit_context_menu_last(menu));
    return webkit_context_menu_get_n_items(menu) == 0;
}

// Whatever the page asks leave for (pointer lock, notifications, the user's position,
// camera and microphone, ...) it is refused: a documentation page needs none, and a locked
// pointer would be hidden and held by the page, the rest of the window out of its reach.
gboolean refusePermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

// The label a GtkTooltip shows its text in. GTK offers no way to read a tooltip's text back:
// a widget put into the tooltip for a moment shows where the label lies, beside it.
GtkLabel* tooltipLabel(GtkTooltip* tooltip) {
    GtkWidget* probe = gtk_event_box_new();
    gtk_tooltip_set_custom(tooltip, probe);  // the tooltip holds it
    GtkLabel* label = nullptr;
    if (GtkWidget* box = gtk_widget_get_parent(probe); box && GTK_IS_CONTAINER(box)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(box));
        for (GList* child = children; child && !label; child = child->next) {
            if (GTK_IS_LABEL(child->data))
                label = GTK_LABEL(child->data);
        }
        g_list_free(children);
    }
    gtk_tooltip_set_custom(tooltip, nullptr);  // and lets it go
    return label;
}

// WebKit keeps the tooltip the page gives it (an element's title) and hands it to GTK
// whole. Its own handler fills the tooltip here, and what GTK then shows is cut short; a
// tooltip whose text cannot be reached is not shown at all.
gboolean shortenTooltip(GtkWidget* view, gint x, gint y, gboolean keyboardMode, GtkTooltip* tooltip,
                        gpointer) {
    g_signal_stop_emission_by_name(view, "query-tooltip");  // WebKit's handler runs here
    const auto query = GTK_WIDGET_GET_CLASS(view)->query_tooltip;
    if (!query || !query(view, x, y, keyboardMode, tooltip))
        return FALSE;
    GtkLabel* label = tooltipLabel(tooltip);
    const char* text = label ? gtk_label_get_text(label) : nullptr;
    if (!text || !*text) {
        gtk_tooltip_set_text(tooltip, nullptr);
        return FALSE;
    }
    gtk_tooltip_set_text(tooltip,
                         Text::start(text, Text::kTooltipChars, Text::kTooltipLines).c_str());
    return TRUE;
}

// No frame or plugin shows, or takes room: a page is a document, and what a frame or
// plugin shows is not of it (a frame of the page's own text included), or is a grey
// "blocked" label where nothing may run. As a style sheet of the user's, above the page's
// own rules, also those it marks important; in every frame and shadow tree.
void hideFramesAndPlugins(WebKitUserContentManager* content) {
    const std::unique_ptr<WebKitUserStyleSheet, decltype(&webkit_user_style_sheet_unref)> sheet(
        webkit_user_style_sheet_new(
            "iframe, frame, frameset, object, embed { display: none !important; }",
            WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr),
        webkit_user_style_sheet_unref);
    webkit_user_content_manager_add_style_sheet(content, sheet.get());
}

PageNavigationPolicy::NavigationType navigationType(WebKitNavigationType type) {
    using T = PageNavigationPolicy::NavigationType;
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return T::LinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return T::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return T::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return T::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return T::FormResubmitted;
        default:
            return T::Other;
    }
}

// What a documentation page does not need and the whole program would pay for. Storage
// kept in the network process beyond the page's own memory limit: IndexedDB and the Cache
// API (local storage has a small quota). Workers that run in a process of their own, beside
// the page's. And connections made ahead of time, for a link clicked (by the page's script
// too, before the viewer is asked about it) or a preconnect hint: each looks a name up in
// the network process, and a page making thousands to names that do not resolve keeps its
// lookups going, and the next page out, for seconds or minutes.
void turnOffUnneededFeatures(WebKitSettings* settings) {
    std::unique_ptr<WebKitFeatureList, decltype(&webkit_feature_list_unref)> features(
        webkit_settings_get_all_features(), webkit_feature_list_unref);
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
        const std::string_view id = webkit_feature_get_identifier(feature);
        if (id == "IndexedDBAPI" || id == "CacheAPI" || id == "SharedWorker" ||
            id == "ServiceWorkers" || id == "LinkPreconnect" || id == "InteractiveFormValidation" ||
            id == "DataListElement" || id == "AsyncClipboardAPI" || id == "MediaDevices")
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    // What WebKit draws or keeps in the program's own process at the page's word, with no
    // bound: a form field's validation bubble (its message laid out whole, wider than any
    // window can be), a field's list of suggestions (a GTK list the page may grow without
    // end), text the page writes to the clipboard (held by the program after the page is
    // gone), and its asks for camera and microphone (each kept until answered).
    webkit_settings_set_enable_media_stream(settings, FALSE);
    // No audio or video: a documentation page shows none, and a media file of the page's
    // would be taken apart by the media framework in the page's process, which would load
    // the sound server's client and write its files into the user's home, also for a page
    // that plays nothing.
    webkit_settings_set_enable_media(settings, FALSE);
    // A page left is let go at once, and with it what it kept in the network process.
    webkit_settings_set_enable_page_cache(settings, FALSE);
}

std::unique_ptr<WebKitMemoryPressureSettings, MemorySettingsFree> memorySettings(
    unsigned memoryLimitMb) {
    std::unique_ptr<WebKitMemoryPressureSettings, MemorySettingsFree> memory(
        webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(memory.get(), memoryLimitMb);
    // Each threshold must lie below the next: the higher ones first.
    webkit_memory_pressure_settings_set_kill_threshold(memory.get(), 1.0);
    webkit_memory_pressure_settings_set_strict_threshold(memory.get(), kStrictThreshold);
    webkit_memory_pressure_settings_set_conservative_threshold(memory.get(),
                                                               kConservativeThreshold);
    webkit_memory_pressure_settings_set_poll_interval(memory.get(), kMemoryPollSeconds);
    return memory;
}

// The view's own context: storage that ends with the viewer, and the memory limit for the
// page's web process, which WebKit ends beyond it.
WebKitWebContext* newContext(unsigned memoryLimitMb) {
    const auto memory = memorySettings(memoryLimitMb);
    // What a page parks outside its own process (its Blobs) lives in the network process:
    // it is held to the same limit, for the network processes started from now on.
    webkit_website_data_manager_set_memory_pressure_settings(memory.get());
    std::unique_ptr<WebKitWebsiteDataManager, decltype(&g_object_unref)> data(
        webkit_website_data_manager_new_ephemeral(), g_object_unref);
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                        "memory-pressure-settings", memory.get(), nullptr));
    g_signal_connect(context, "download-started", G_CALLBACK(refuseDownload), nullptr);
    return context;
}

std::optional<std::string> valueText(JSCValue* raw, GError* rawError) {
    std::unique_ptr<JSCValue, ValueUnref> value(raw);
    std::unique_ptr<GError, ErrorFree> error(rawError);
    if (!value)
        return std::nullopt;
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value.get()), g_free);
    return text ? std::optional<std::string>(text.get()) : std::nullopt;
}
}  // namespace

// One script call in flight. Shared between the caller and WebKit's reply, which may come
// after the caller has stopped waiting or the viewer is gone.
struct HtmlViewer::Pending {
    Kind kind = Kind::Script;
    bool done = false;
    std::optional<std::string> value;
    ScriptResult onDone;
    GCancellable* cancellable = nullptr;  // the viewer's, referenced while in flight

    ~Pending() {
        if (cancellable)
            g_object_unref(cancellable);
    }
};

void HtmlViewer::SessionStateUnref::operator()(WebKitWebViewSessionState* s) const {
    webkit_web_view_session_state_unref(s);
}

void HtmlViewer::keepFirstSession() {
    // Kept as bytes: a session state held keeps the view's processes from ending with it.
    std::unique_ptr<WebKitWebViewSessionState, SessionStateUnref> session(
        webkit_web_view_get_session_state(view_));
    firstSession_.reset(webkit_web_view_session_state_serialize(session.get()));
}

void HtmlViewer::CancellableUnref::operator()(GCancellable* c) const {
    g_cancellable_cancel(c);
    g_object_unref(c);
}

unsigned HtmlViewer::memoryLimitMbFor(unsigned long long physicalBytes) {
    if (physicalBytes == 0)
        return kLargestMemoryLimitMb;
    const unsigned long long quarterMb = physicalBytes / 4 / (1024 * 1024);
    return static_cast<unsigned>(
        std::clamp(quarterMb, kSmallestMemoryLimitMb, kLargestMemoryLimitMb));
}

unsigned HtmlViewer::defaultMemoryLimitMb() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return memoryLimitMbFor(0);
    return memoryLimitMbFor(static_cast<unsigned long long>(pages) *
                            static_cast<unsigned long long>(pageSize));
}

HtmlViewer::HtmlViewer(unsigned memoryLimitMb)
    : context_(newContext(memoryLimitMb)),
      content_(webkit_user_content_manager_new()),
      memoryLimitBytes_(static_cast<unsigned long long>(memoryLimitMb) * 1024 * 1024),
      cancellable_(g_cancellable_new()) {
    // Watched before the context starts any process.
    watch_ = WebProcessGuard::shared()->watch(
        {context_.get(), memoryLimitBytes_, [this] { endedForMemory_ = true; },
         [this](WebKitUserContentFilter* rules) { rulesReady(rules); }});
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", content_.get(), nullptr));
    g_object_ref_sink(view_);
    refuseWhatThePageAsksFor();
    watchUserActs();
    watchLoads();
    watchProcess();
}

// What a page may ask of the program and never gets: each would stand over the window, reach
// past the page or cost the whole program.
void HtmlViewer::refuseWhatThePageAsksFor() {
    // A page asking for full screen would make the whole window full screen without
    // growing itself.
    webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(view_), FALSE);
    turnOffUnneededFeatures(webkit_web_view_get_settings(view_));
    hideFramesAndPlugins(content_.get());
    g_signal_connect(view_, "context-menu", G_CALLBACK(trimContextMenu), nullptr);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(answerScriptDialog), nullptr);
    g_signal_connect(view_, "authenticate", G_CALLBACK(refuseAuthentication), nullptr);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(refuseFileChooser), nullptr);
    g_signal_connect(view_, "run-color-chooser", G_CALLBACK(refuseColorChooser), nullptr);
    // A select's list is the program's own menu, which shows what it may of each entry.
    optionMenus_ = std::make_unique<OptionMenuPopup>(view_);
    g_signal_connect(view_, "permission-request", G_CALLBACK(refusePermission), nullptr);
    g_signal_connect(view_, "query-tooltip", G_CALLBACK(shortenTooltip), nullptr);
    // Only print() prints: a page calling print() itself would put a modal dialog over
    // the window, on every visit or without end from a timer.
    g_signal_connect(view_, "print",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean {
                         return TRUE;
                     }),
                     nullptr);
}

// The loads of the main frame: which documents are complete, which are refused, and which
// are made once more.
void HtmlViewer::watchLoads() {
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                         auto* viewer = static_cast<HtmlViewer*>(self);
                         if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
                             viewer->loadRefused_ = false;
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             viewer->commitDeadline_.reset();
                             viewer->processShowedAPage_ = true;
                             // A history of one short entry, before the page could add to
                             // it: WebKit restores no history from an empty one.
                             if (!viewer->firstSession_ &&
                                 webkit_back_forward_list_get_length(
                                     webkit_web_view_get_back_forward_list(view)) == 1)
                                 viewer->keepFirstSession();
                         }
                         if (event != WEBKIT_LOAD_FINISHED || viewer->loadRefused_)
                             return;
                         const char* uri = webkit_web_view_get_uri(view);
                         viewer->documentComplete_.emit(uri ? uri : "");
                     }),
                     this);
    // A page that puts its main frame on its frame text blanks itself, and WebKit does not
    // say which frame a navigation is for: only once the main frame shows it is it known.
    // The page is then shown again, with no frame text of its own from then on. (After the
    // handler above, which takes the commit as the start of a document.)
    g_signal_connect(
        view_, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
            auto* viewer = static_cast<HtmlViewer*>(self);
            const char* uri = webkit_web_view_get_uri(view);
            if (event != WEBKIT_LOAD_COMMITTED || !uri || std::string_view(uri) != "about:srcdoc")
                return;
            viewer->loadRefused_ = true;  // no document of the page is complete
            viewer->showPageAgain_ = DeferredCall::schedule(0, [viewer] {
                viewer->startLoad(viewer->lastLoad_);
                viewer->policy_.keepFrameTextOut();
            });
        }),
        this);
    // A load refused here ends as a failed one; the page it would have replaced stays, so
    // no document is complete. So does one that failed elsewhere (the page sent the main
    // frame to the web, and the network failed or the next page cut it short). Only a
    // failed load of the page itself may show WebKit's error page: any other would take
    // the page's place.
    g_signal_connect(
        view_, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                       gpointer self) -> gboolean {
            auto* viewer = static_cast<HtmlViewer*>(self);
            const bool thePage = viewer->policy_.isThePage(uri ? uri : "");
            if (!thePage ||
                g_error_matches(error, WEBKIT_POLICY_ERROR,
                                WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
                viewer->loadRefused_ = true;
                return !thePage;
            }
            // The page itself failed to load on its way in, not cut short by the next one:
            // its network process ended under it (one a page before it filled, say). It is
            // loaded once more, in a fresh process, from the main loop; the page before
            // stays meanwhile, and no document is complete.
            if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
                !viewer->lastLoadRetried_) {
                viewer->loadRefused_ = true;
                viewer->retryLoad_ =
                    DeferredCall::schedule(0, [viewer] { viewer->retryInFreshProcess(); });
                return TRUE;
            }
            return FALSE;
        }),
        this);
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         return static_cast<HtmlViewer*>(self)->decidePolicy(decision, type);
                     }),
                     this);
}

// The page's web process: a load stuck behind it, and its ending.
void HtmlViewer::watchProcess() {
    // Only a load not yet committed is stuck behind the page before: a page shown that is
    // busy for a while (a long script, the user clicking meanwhile) is left to finish, and
    // one that never ends gives way at the next load. A process that has shown no page is
    // only slow to start.
    g_signal_connect(
        view_, "notify::is-web-process-responsive",
        G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer self) {
            auto* viewer = static_cast<HtmlViewer*>(self);
            if (!webkit_web_view_get_is_web_process_responsive(view) && viewer->commitDeadline_ &&
                viewer->processShowedAPage_)
                viewer->retryInFreshProcess();
        }),
        this);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
            auto* viewer = static_cast<HtmlViewer*>(self);
            viewer->state_->processGone = true;
            viewer->policy_.processEnded();  // the loads sent to it are gone with it
            viewer->processShowedAPage_ = false;
            // Ended by the guard for its memory: WebKit sees a crash.
            const bool overLimit =
                reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || viewer->endedForMemory_ ||
                (reason == WEBKIT_WEB_PROCESS_CRASHED && viewer->watch_->takeUnownedEnding());
            viewer->endedForMemory_ = false;
            if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ||
                (overLimit && viewer->retryAloneInFreshProcess()))
                return;
            viewer->processEnded_.emit(overLimit);
        }),
        this);
}

HtmlViewer::~HtmlViewer() {
    state_->alive = false;
    commitDeadline_.reset();
    g_signal_handlers_disconnect_by_data(view_, this);
    optionMenus_.reset();  // a list still open is closed while its view is there
    cancellable_.reset();  // replies still on their way find it cancelled
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
}

void HtmlViewer::rulesReady(WebKitUserContentFilter* rules) {
    rulesKnown_ = true;
    withoutRules_ = rules == nullptr;
    if (rules)
        webkit_user_content_manager_add_filter(content_.get(), rules);
    if (loadWaiting_) {
        loadWaiting_ = false;
        sendLoad();
    }
}

Gtk::Widget& HtmlViewer::widget() {
    return *Glib::wrap(GTK_WIDGET(view_));
}

void HtmlViewer::setBackgroundColor(Color color) {
    const auto [red, green, blue, alpha] = color.rgba();
    const GdkRGBA rgba{red, green, blue, alpha};
    webkit_web_view_set_background_color(view_, &rgba);
}

void HtmlViewer::loadHtml(const std::string& html, const std::filesystem::path& baseFile) {
    const std::string base = baseFile.empty() ? std::string() : fileUri(baseFile);
    startLoad({html, base, false});
}

void HtmlViewer::loadPage(const std::string& html, const std::filesystem::path& baseFile) {
    if (baseFile.empty() || !replaceFile(baseFile, html)) {
        loadHtml(html, baseFile);
        return;
    }
    // The text is kept only while it may have to be shown away from its file.
    const bool mayNeedText = !rulesKnown_ || withoutRules_;
    startLoad({mayNeedText ? html : std::string(), fileUri(baseFile), true});
}

void HtmlViewer::startLoad(Load load) {
    // A process that has stopped answering (a page's script that never ends) would never
    // start the new load, and a page that keeps trying to go elsewhere would cancel it
    // with its next try: a fresh process takes it. So does one that still holds much of
    // what the page before took, which the new page would be charged with.
    if (!webkit_web_view_get_is_web_process_responsive(view_) || policy_.pageRefused() ||
        watch_->webProcessBytes() > memoryLimitBytes_ / kFreshProcessAboveParts)
        endProcess();
    state_->processGone = false;
    retryLoad_.cancel();  // a retry of the load before would take this one's place
    lastLoad_ = std::move(load);
    lastLoadRetried_ = false;
    if (!rulesKnown_) {
        loadWaiting_ = true;
        return;
    }
    sendLoad();
}

void HtmlViewer::endProcess() {
    webkit_web_view_terminate_web_process(view_);
    policy_.processEnded();
    processShowedAPage_ = false;
}

void HtmlViewer::sendLoad() {
    // Without the rules, a page at a local address could reach local files: it is shown
    // at none.
    const std::string address = withoutRules_ ? std::string() : lastLoad_.address;
    policy_.startOwnLoad(address);
    loadFollowsAPage_ = processShowedAPage_;
    // What the page before put into the view's history (its moves, and the addresses and
    // states it pushed, of any size) is kept in the program, not in the page's process: it
    // goes with the page, the history put back to the first page's start.
    if (firstSession_) {
        std::unique_ptr<WebKitWebViewSessionState, SessionStateUnref> session(
            webkit_web_view_session_state_new(firstSession_.get()));
        if (session)
            webkit_web_view_restore_session_state(view_, session.get());
    }
    if (lastLoad_.fromAddress && !withoutRules_) {
        webkit_web_view_load_uri(view_, address.c_str());
    } else {
        webkit_web_view_load_html(view_, lastLoad_.html.c_str(),
                                  address.empty() ? nullptr : address.c_str());
    }
    commitDeadline_.reset(
        g_timeout_source_new(processShowedAPage_ ? kCommitDeadlineMs : kFirstCommitDeadlineMs));
    g_source_set_callback(
        commitDeadline_.get(),
        [](gpointer self) -> gboolean {
            static_cast<HtmlViewer*>(self)->retryInFreshProcess();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(commitDeadline_.get(), nullptr);
}

void HtmlViewer::retryInFreshProcess() {
    // The last load may be stuck behind the page before it (a script or an unload
    // handler that never ends): it is made once more in a fresh process. Only once, so a
    // page that hangs by itself is not loaded forever.
    if (lastLoadRetried_ || (lastLoad_.address.empty() && lastLoad_.html.empty()))
        return;
    lastLoadRetried_ = true;
    endProcess();
    state_->processGone = false;
    sendLoad();
}

// The user's own acts, seen here before the page sees them: each lets one link go to the
// desktop and gives the page its moves again.
void HtmlViewer::watchUserActs() {
    // A button going down or a finger touching the view is one act; the double click GTK
    // adds after two presses, and a touch moving, are none of their own.
    for (const char* act : {"button-press-event", "touch-event"}) {
        g_signal_connect(
            view_, act,
            G_CALLBACK(+[](GtkWidget* view, GdkEvent* event, gpointer self) -> gboolean {
                if (event->type != GDK_BUTTON_PRESS && event->type != GDK_TOUCH_BEGIN)
                    return FALSE;
                // The desktop's double-click time, as it stands at the press.
                gint doubleClickMs = 0;
                g_object_get(gtk_widget_get_settings(view), "gtk-double-click-time", &doubleClickMs,
                             nullptr);
                auto& policy = static_cast<HtmlViewer*>(self)->policy_;
                policy.setDoubleClickMs(static_cast<unsigned>(std::max(0, doubleClickMs)));
                // A double click is judged by the presses' own times, as GTK judges it.
                const guint32 pressedAt = gdk_event_get_time(event);
                policy.userActed(pressedAt != GDK_CURRENT_TIME
                                     ? std::optional<std::uint32_t>(pressedAt)
                                     : std::nullopt);
                return FALSE;
            }),
            this);
    }
    g_signal_connect(view_, "key-press-event", G_CALLBACK(keyPressed), this);
    g_signal_connect(view_, "key-release-event", G_CALLBACK(keyReleased), this);
    g_signal_connect(view_, "focus-out-event", G_CALLBACK(focusLeft), this);
    g_signal_connect(view_, "scroll-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<HtmlViewer*>(self)->policy_.userScrolled();
                         return FALSE;
                     }),
                     this);
}

// A key is an act of the user when it goes down, not each time the keyboard repeats it
// while it is held (GTK marks no repeat: a press of a key already down is one), and not
// when it is a modifier alone: a page handing an address over on each key down would
// otherwise hand dozens for one key held, and one for a Shift on its way to a capital.
gboolean HtmlViewer::keyPressed(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* viewer = static_cast<HtmlViewer*>(self);
    auto& down = viewer->keysDown_;
    const unsigned key = event->hardware_keycode;
    // A key held (Page Down through a long page) still gives the page its moves again, as
    // scrolling does.
    viewer->policy_.userScrolled();
    // A key the page did not take is sent through GTK once more, maybe after its release or
    // after later keys: the same press, or one older than the last, by its time, is no second
    // act. (Times wrap around after some 50 days.)
    const std::pair<unsigned, guint32> press{key, event->time};
    const guint32 lastTime = viewer->lastKeyPress_.second;
    const bool sentAgain =
        event->time != GDK_CURRENT_TIME && lastTime != GDK_CURRENT_TIME &&
        (press == viewer->lastKeyPress_ || static_cast<gint32>(event->time - lastTime) < 0);
    if (sentAgain || std::find(down.begin(), down.end(), key) != down.end())
        return FALSE;
    viewer->lastKeyPress_ = press;
    // A keyboard holds only so many keys down at once; the oldest is taken as released
    // should more seem down (a release missed).
    constexpr std::size_t kKeysDownAtOnce = 16;
    if (down.size() >= kKeysDownAtOnce)
        down.erase(down.begin());
    down.push_back(key);
    if (!event->is_modifier)
        viewer->policy_.userActed();
    return FALSE;
}

gboolean HtmlViewer::keyReleased(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto& down = static_cast<HtmlViewer*>(self)->keysDown_;
    down.erase(std::remove(down.begin(), down.end(), unsigned{event->hardware_keycode}),
               down.end());
    return FALSE;
}

// Keys released while the view has no focus are released elsewhere: none is taken as down.
gboolean HtmlViewer::focusLeft(GtkWidget*, GdkEventFocus*, gpointer self) {
    static_cast<HtmlViewer*>(self)->keysDown_.clear();
    return FALSE;
}

bool HtmlViewer::retryAloneInFreshProcess() {
    // A process reused keeps some of what the pages before took, and the page is charged
    // with it: one that would fit alone may be ended for memory. It is loaded once more in
    // a fresh process, where only its own memory counts; ended there too, it is ended.
    if (!loadFollowsAPage_ || lastLoadRetried_ ||
        (lastLoad_.address.empty() && lastLoad_.html.empty()))
        return false;
    loadFollowsAPage_ = false;
    retryLoad_ = DeferredCall::schedule(0, [this] { retryInFreshProcess(); });
    return true;
}

bool HtmlViewer::decidePolicy(WebKitPolicyDecision* decision, int type) {
    PageNavigationPolicy::Request request;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        request.decision = PageNavigationPolicy::Decision::Response;
        const char* uri =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        request.address = uri ? uri : "";
        request.mainFrameDocument =
            webkit_response_policy_decision_is_main_frame_main_resource(response);
        request.typeShown = webkit_response_policy_decision_is_mime_type_supported(response);
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
               type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        request.decision = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                               ? PageNavigationPolicy::Decision::NewWindow
                               : PageNavigationPolicy::Decision::Navigation;
        request.type = navigationType(webkit_navigation_action_get_navigation_type(action));
        request.userGesture = webkit_navigation_action_is_user_gesture(action);
        request.mouseButton = webkit_navigation_action_get_mouse_button(action);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        request.address = uri ? uri : "";
    } else {
        return false;
    }
    const CancelLoad hook = cancelLoad_;  // the hook may replace itself
    const auto verdict = policy_.decide(request, hook);
    if (verdict == PageNavigationPolicy::Verdict::Allow)
        return false;
    webkit_policy_decision_ignore(decision);
    // A page moving within itself without end is ended, and with it the work its moves
    // have queued up in the program: from the main loop, outside WebKit's own call.
    if (policy_.movesWithoutEnd() && !endMovingPage_.pending()) {
        endMovingPage_ = DeferredCall::schedule(0, [this] {
            if (!policy_.movesWithoutEnd())  // another page since
                return;
            endProcess();
            processEnded_.emit(false);
        });
    }
    refused_.emit(request.address);
    return true;
}

bool HtmlViewer::print(bool showPrintDialog) {
    WebKitPrintOperation* operation = webkit_print_operation_new(view_);
    // The operation prints after the dialog has closed; it lets itself go once done.
    const auto releaseWhenFinished = [operation] {
        g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
    };
    if (!showPrintDialog) {
        releaseWhenFinished();
        webkit_print_operation_print(operation);
        return true;
    }
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
    if (webkit_print_operation_run_dialog(operation, parent) !=
        WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        g_object_unref(operation);
        return false;
    }
    releaseWhenFinished();
    return true;
}

void HtmlViewer::clear() {
    executeEditingCommand("Delete");
}
void HtmlViewer::copy() {
    executeEditingCommand(WEBKIT_EDITING_COMMAND_COPY);
}
void HtmlViewer::cut() {
    executeEditingCommand(WEBKIT_EDITING_COMMAND_CUT);
}
void HtmlViewer::paste() {
    executeEditingCommand(WEBKIT_EDITING_COMMAND_PASTE);
}
void HtmlViewer::selectAll() {
    executeEditingCommand(WEBKIT_EDITING_COMMAND_SELECT_ALL);
}

void HtmlViewer::executeEditingCommand(const char* command) {
    webkit_web_view_execute_editing_command(view_, command);
}

void HtmlViewer::executeJavaScript(const std::string& script) {
    start(Kind::Script, script, std::make_shared<Pending>());
}

void HtmlViewer::evaluateJavaScript(const std::string& script, ScriptResult done) {
    auto pending = std::make_shared<Pending>();
    pending->onDone = std::move(done);
    start(Kind::Script, script, std::move(pending));
}

std::optional<std::string> HtmlViewer::executeJavaScriptSync(const std::string& script,
                                                             std::chrono::milliseconds timeout) {
    return runSync(Kind::Script, script, timeout);
}

std::optional<std::string> HtmlViewer::callAsyncFunctionSync(const std::string& body,
                                                             std::chrono::milliseconds timeout) {
    return runSync(Kind::AsyncFunction, body, timeout);
}

void HtmlViewer::start(Kind kind, const std::string& code, std::shared_ptr<Pending> pending) {
    pending->kind = kind;
    pending->cancellable = G_CANCELLABLE(g_object_ref(cancellable_.get()));
    auto* box = new std::shared_ptr<Pending>(std::move(pending));
    auto reply = +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Pending>> owned(
            static_cast<std::shared_ptr<Pending>*>(data));
        Pending& p = **owned;
        GError* error = nullptr;
        JSCValue* value = p.kind == Kind::Script
                              ? webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, &error)
                              : webkit_web_view_call_async_javascript_function_finish(
                                    WEBKIT_WEB_VIEW(source), result, &error);
        p.value = valueText(value, error);
        p.done = true;
        if (p.onDone && !g_cancellable_is_cancelled(p.cancellable)) {
            auto onDone = std::move(p.onDone);
            // An error cannot pass through WebKit's C callback: it is reported instead.
            try {
                onDone(p.value);
            } catch (...) {
                UncaughtError::report("a script reply");
            }
        }
    };
    if (kind == Kind::Script) {
        webkit_web_view_evaluate_javascript(view_, code.data(), static_cast<gssize>(code.size()),
                                            nullptr, nullptr, cancellable_.get(), reply, box);
    } else {
        webkit_web_view_call_async_javascript_function(
            view_, code.data(), static_cast<gssize>(code.size()), nullptr, nullptr, nullptr,
            cancellable_.get(), reply, box);
    }
}

std::optional<std::string> HtmlViewer::runSync(Kind kind, const std::string& code,
                                               std::chrono::milliseconds timeout) {
    const std::shared_ptr<State> state = state_;
    if (state->processGone || state->syncDepth >= kMaxSyncDepth)
        return std::nullopt;
    auto pending = std::make_shared<Pending>();
    start(kind, code, pending);

    bool timedOut = false;
    std::unique_ptr<GSource, SourceDestroy> timer(
        g_timeout_source_new(static_cast<guint>(std::max<long long>(0, timeout.count()))));
    g_source_set_callback(
        timer.get(),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut, nullptr);
    g_source_attach(timer.get(), nullptr);

    ++state->syncDepth;
    while (!pending->done && !timedOut && state->alive && !state->processGone) {
        g_main_context_iteration(nullptr, TRUE);
    }
    --state->syncDepth;
    return pending->done ? pending->value : std::nullopt;
}

}  // namespace tsd::ui
