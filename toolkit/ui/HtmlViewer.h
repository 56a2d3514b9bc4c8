#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace Gtk {
class Widget;
}

namespace tsd::ui {

// A WebKit web view: loads HTML text against a base file and runs scripts in it, either
// in the background or waiting for their answer. UI thread only.
class HtmlViewer {
  public:
    HtmlViewer();
    ~HtmlViewer();
    HtmlViewer(const HtmlViewer&) = delete;
    HtmlViewer& operator=(const HtmlViewer&) = delete;

    // The view, to be placed in a container.
    Gtk::Widget& widget();
    WebKitWebView* webView() const { return view_; }

    // Loads `html` as the document at the address of `baseFile` (about:blank when that is
    // empty); relative links resolve against it. Returns at once; documentComplete
    // reports the end of the load.
    void loadHtml(const std::string& html, const std::filesystem::path& baseFile);

    // Loads `html` as the document at the address of `baseFile` by writing it into that
    // file (replaced whole, never followed through a link) and loading the file's
    // address: the page's bytes then never pass through the view's memory-hungry text
    // load. Falls back to loadHtml when the file cannot be written.
    void loadPage(const std::string& html, const std::filesystem::path& baseFile);

    // Raised on the UI thread when a load has finished, with the document's address.
    sigc::signal<void(const std::string&)>& signalDocumentComplete() { return documentComplete_; }

    // Asked with the address before the view follows a clicked link or opens a new
    // window for one; answering true cancels that navigation. Loads started from code
    // and the page's own resources are not asked.
    using CancelLoad = std::function<bool(const std::string& address)>;
    void setCancelLoad(CancelLoad hook) { cancelLoad_ = std::move(hook); }

    // Prints the shown page. With the dialog, waits while the user answers it and
    // answers whether they chose to print; without, prints with the default settings.
    bool print(bool showPrintDialog);

    // The view's own editing commands, for the Edit menu.
    void clear();
    void copy();
    void cut();
    void paste();
    void selectAll();

    // Runs `script` in the page and returns at once; its value is dropped.
    void executeJavaScript(const std::string& script);

    // Runs `script` in the page; `done` later receives the value of its last expression
    // as text ("undefined" when it has none), or none when the script failed. `done` is
    // never called once the viewer is gone.
    using ScriptResult = std::function<void(std::optional<std::string>)>;
    void evaluateJavaScript(const std::string& script, ScriptResult done);

    // Runs `script` and waits for its value, running the main loop meanwhile so the page
    // can work. Answers none when the script failed, when no answer came within
    // `timeout`, or when the page's process is gone. Calls may nest (a handler run while
    // waiting may wait in turn); each returns with its own answer.
    std::optional<std::string> executeJavaScriptSync(
        const std::string& script,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // As executeJavaScriptSync for the body of an async function: `await` may be used,
    // and the answer is the value that the body returns once its promise settles.
    std::optional<std::string> callAsyncFunctionSync(
        const std::string& body,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  private:
    struct Pending;
    enum class Kind { Script, AsyncFunction };
    void start(Kind kind, const std::string& code, std::shared_ptr<Pending> pending);
    std::optional<std::string> runSync(Kind kind, const std::string& code,
                                       std::chrono::milliseconds timeout);
    void executeEditingCommand(const char* command);
    bool decidePolicy(WebKitPolicyDecision* decision, int type);

    WebKitWebView* view_ = nullptr;
    struct CancellableUnref {
        void operator()(GCancellable* c) const;
    };
    std::unique_ptr<GCancellable, CancellableUnref> cancellable_;  // cancelled at the end
    sigc::signal<void(const std::string&)> documentComplete_;
    CancelLoad cancelLoad_;
    // Read by waiting calls after each loop turn: the viewer may be destroyed meanwhile.
    struct State {
        bool alive = true;
        bool processGone = false;
        int syncDepth = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tsd::ui
