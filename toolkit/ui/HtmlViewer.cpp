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

#include "toolkit/UncaughtError.h"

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
// How often the web process measures itself, in seconds: a page allocating fast gets
// only this far past the limit.
constexpr double kMemoryPollSeconds = 1.0;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ValueUnref {
    void operator()(JSCValue* v) const { g_object_unref(v); }
};
struct MemorySettingsFree {
    void operator()(WebKitMemoryPressureSettings* s) const {
        webkit_memory_pressure_settings_free(s);
    }
};
struct SourceDestroy {
    void operator()(GSource* s) const {
        g_source_destroy(s);
        g_source_unref(s);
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

// The view's own context: storage that ends with the viewer, and the memory limit for the
// page's web process, which WebKit ends beyond it.
WebKitWebContext* newContext(unsigned memoryLimitMb) {
    std::unique_ptr<WebKitMemoryPressureSettings, MemorySettingsFree> memory(
        webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(memory.get(), memoryLimitMb);
    webkit_memory_pressure_settings_set_kill_threshold(memory.get(), 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory.get(), kMemoryPollSeconds);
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

void HtmlViewer::CancellableUnref::operator()(GCancellable* c) const {
    g_cancellable_cancel(c);
    g_object_unref(c);
}

void HtmlViewer::ObjectUnref::operator()(void* object) const {
    g_object_unref(object);
}

unsigned HtmlViewer::defaultMemoryLimitMb() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kLargestMemoryLimitMb;
    const unsigned long long quarterMb = static_cast<unsigned long long>(pages) *
                                         static_cast<unsigned long long>(pageSize) / 4 /
                                         (1024 * 1024);
    return static_cast<unsigned>(
        std::clamp(quarterMb, kSmallestMemoryLimitMb, kLargestMemoryLimitMb));
}

HtmlViewer::HtmlViewer(unsigned memoryLimitMb)
    : context_(newContext(memoryLimitMb)), cancellable_(g_cancellable_new()) {
    view_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), nullptr));
    g_object_ref_sink(view_);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(answerScriptDialog), nullptr);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                         auto* viewer = static_cast<HtmlViewer*>(self);
                         if (event == WEBKIT_LOAD_STARTED)
                             viewer->loadRefused_ = false;
                         if (event != WEBKIT_LOAD_FINISHED || viewer->loadRefused_)
                             return;
                         const char* uri = webkit_web_view_get_uri(view);
                         viewer->documentComplete_.emit(uri ? uri : "");
                     }),
                     this);
    // A load refused here ends as a failed one; the page it would have replaced stays, so
    // no document is complete.
    g_signal_connect(
        view_, "load-failed",
        G_CALLBACK(
            +[](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) -> gboolean {
                if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                                    WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
                    static_cast<HtmlViewer*>(self)->loadRefused_ = true;
                return FALSE;
            }),
        this);
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         return static_cast<HtmlViewer*>(self)->decidePolicy(decision, type);
                     }),
                     this);
    // Only print() prints: a page calling print() itself would put a modal dialog over
    // the window, on every visit or without end from a timer.
    g_signal_connect(view_, "print",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean {
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(view_, "notify::is-web-process-responsive",
                     G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer self) {
                         if (!webkit_web_view_get_is_web_process_responsive(view))
                             static_cast<HtmlViewer*>(self)->onProcessUnresponsive();
                     }),
                     this);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
            auto* viewer = static_cast<HtmlViewer*>(self);
            viewer->state_->processGone = true;
            if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
                viewer->processEnded_.emit(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
        }),
        this);
}

HtmlViewer::~HtmlViewer() {
    state_->alive = false;
    g_signal_handlers_disconnect_by_data(view_, this);
    cancellable_.reset();  // replies still on their way find it cancelled
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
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
    startLoad({std::string(), fileUri(baseFile), true});
}

void HtmlViewer::startLoad(Load load) {
    // A process that has stopped answering (a page's script that never ends) would never
    // start the new load, and a page that keeps trying to go elsewhere would cancel it
    // with its next try: a fresh process takes it.
    if (!webkit_web_view_get_is_web_process_responsive(view_) || pageRefused_) {
        webkit_web_view_terminate_web_process(view_);
        ownLoadsPending_ = 0;  // the loads sent to the old process are gone with it
    }
    pageRefused_ = false;
    state_->processGone = false;
    lastLoad_ = std::move(load);
    lastLoadRetried_ = false;
    sendLoad();
}

void HtmlViewer::sendLoad() {
    ++ownLoadsPending_;
    if (lastLoad_.fromAddress) {
        webkit_web_view_load_uri(view_, lastLoad_.address.c_str());
    } else {
        webkit_web_view_load_html(view_, lastLoad_.html.c_str(),
                                  lastLoad_.address.empty() ? nullptr : lastLoad_.address.c_str());
    }
}

void HtmlViewer::onProcessUnresponsive() {
    // The last load may be stuck behind the page before it: it is made once more in a
    // fresh process. Only once, so a page that hangs by itself is not loaded forever.
    if (lastLoadRetried_ || (lastLoad_.address.empty() && lastLoad_.html.empty()))
        return;
    lastLoadRetried_ = true;
    webkit_web_view_terminate_web_process(view_);
    state_->processGone = false;
    sendLoad();
}

bool HtmlViewer::isThePage(const char* uri) const {
    if (!uri)
        return false;
    // Any fragment: in-page anchors and the section scroll stay on the page.
    const std::string_view whole(uri);
    const std::string address(whole.substr(0, whole.find('#')));
    const std::string& page = lastLoad_.address.empty() ? "about:blank" : lastLoad_.address;
    if (address == page)
        return true;
    // File addresses may spell the same path with other escapes.
    std::unique_ptr<char, decltype(&g_free)> path(
        g_filename_from_uri(address.c_str(), nullptr, nullptr), g_free);
    std::unique_ptr<char, decltype(&g_free)> pagePath(
        g_filename_from_uri(page.c_str(), nullptr, nullptr), g_free);
    return path && pagePath && std::string_view(path.get()) == pagePath.get();
}

bool HtmlViewer::decidePolicy(WebKitPolicyDecision* decision, int type) {
    const auto refuse = [this, decision] {
        pageRefused_ = true;
        webkit_policy_decision_ignore(decision);
        return true;
    };
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Only here does WebKit tell the main frame from the others: whatever a script,
        // a refresh or a form would put in its place, the main frame keeps the page.
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
            !isThePage(webkit_uri_request_get_uri(
                webkit_response_policy_decision_get_request(response)))) {
            return refuse();
        }
        // What the view cannot show would be saved as a download.
        if (!webkit_response_policy_decision_is_mime_type_supported(response))
            return refuse();
        return false;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return false;
    }
    // The page opens no windows; a link the user clicks may still go to the hook.
    if (askCancelLoad(decision, type) || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return refuse();
    // No frame shows a local file but the page: a file of the user's, or a listing of a
    // folder, would show under the page's name. An empty page, which has no response,
    // would take the page's place; a frame's own text (srcdoc) is the page's. Other
    // addresses in the main frame are refused at their response.
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(
        webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision))));
    if (isThePage(uri))
        return !mayLoadThePage(decision, uri) && refuse();
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    if (!scheme || std::string_view(scheme) == "file" ||
        (std::string_view(scheme) == "about" && std::string_view(uri) != "about:srcdoc")) {
        return refuse();
    }
    return false;
}

bool HtmlViewer::mayLoadThePage(WebKitPolicyDecision* decision, const char* uri) {
    // The page loaded anew by the page (a reload, a refresh, its own address assigned)
    // would run its scripts again and so load without end: only the viewer loads it,
    // which it never does by reloading or by walking the history. A move to an anchor
    // stays in the document.
    switch (webkit_navigation_action_get_navigation_type(
        webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision)))) {
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return false;
        default:
            break;
    }
    if (std::string_view(uri).find('#') != std::string_view::npos)
        return true;
    // Counted, not flagged: loads sent one after another are each asked about in turn.
    if (ownLoadsPending_ == 0)
        return false;
    --ownLoadsPending_;
    return true;
}

bool HtmlViewer::askCancelLoad(WebKitPolicyDecision* decision, int type) {
    if (!cancelLoad_)
        return false;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // In the view itself only links the user follows are asked about: loads started from
    // code, frames and redirects are the page's own business.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        webkit_navigation_action_get_navigation_type(action) !=
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        return false;
    }
    // A page's own script clicking a link is not the user following it: the hook would
    // hand its address to the desktop.
    if (!webkit_navigation_action_is_user_gesture(action))
        return false;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const CancelLoad hook = cancelLoad_;  // the hook may replace itself
    return hook(uri ? uri : "");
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
