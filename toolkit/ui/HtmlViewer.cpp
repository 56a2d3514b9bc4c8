#include "toolkit/ui/HtmlViewer.h"

#include <gtkmm/widget.h>
#include <webkit2/webkit2.h>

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
    std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(baseFile.c_str()),
                                                           g_object_unref);
    std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
    state_->processGone = false;
    webkit_web_view_load_html(view_, html.c_str(), uri.get());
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
