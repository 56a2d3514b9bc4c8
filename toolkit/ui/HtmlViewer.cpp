#include "toolkit/ui/HtmlViewer.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtkmm/widget.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>

#include "toolkit/UncaughtError.h"

namespace tsd::ui {

namespace {
// Deeper nesting than this means handlers keep starting scripts while they wait; the
// innermost ones answer none rather than grow the stack without bound.
constexpr int kMaxSyncDepth = 16;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ValueUnref {
    void operator()(JSCValue* v) const { g_object_unref(v); }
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

HtmlViewer::HtmlViewer() : cancellable_(g_cancellable_new()) {
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_object_ref_sink(view_);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                         if (event != WEBKIT_LOAD_FINISHED)
                             return;
                         const char* uri = webkit_web_view_get_uri(view);
                         static_cast<HtmlViewer*>(self)->documentComplete_.emit(uri ? uri : "");
                     }),
                     this);
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         return static_cast<HtmlViewer*>(self)->decidePolicy(decision, type);
                     }),
                     this);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
            static_cast<HtmlViewer*>(self)->state_->processGone = true;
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

void HtmlViewer::loadHtml(const std::string& html, const std::filesystem::path& baseFile) {
    state_->processGone = false;
    const std::string base = baseFile.empty() ? std::string() : fileUri(baseFile);
    webkit_web_view_load_html(view_, html.c_str(), base.empty() ? nullptr : base.c_str());
}

void HtmlViewer::loadPage(const std::string& html, const std::filesystem::path& baseFile) {
    if (baseFile.empty() || !replaceFile(baseFile, html)) {
        loadHtml(html, baseFile);
        return;
    }
    state_->processGone = false;
    webkit_web_view_load_uri(view_, fileUri(baseFile).c_str());
}

bool HtmlViewer::decidePolicy(WebKitPolicyDecision* decision, int type) {
    if (!cancelLoad_)
        return false;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return false;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // In the view itself only links the user follows are asked about: loads started from
    // code, frames and redirects are the page's own business.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        webkit_navigation_action_get_navigation_type(action) !=
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        return false;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const CancelLoad hook = cancelLoad_;  // the hook may replace itself
    if (!hook(uri ? uri : ""))
        return false;
    webkit_policy_decision_ignore(decision);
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
