#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Color.h"
#include "toolkit/DeferredCall.h"
#include "toolkit/GLibDeleters.h"
#include "toolkit/PageNavigationPolicy.h"
#include "toolkit/ui/WebProcessGuard.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;
typedef struct _GSource GSource;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebViewSessionState WebKitWebViewSessionState;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GdkEventFocus GdkEventFocus;

namespace Gtk {
class Widget;
}

namespace tsd::ui {

class OptionMenuPopup;

// A WebKit web view: loads HTML text against a base file and runs scripts in it, either
// in the background or waiting for their answer. UI thread only.
//
// The page is input from outside, so the view shows the page it was given and nothing
// else: the frames may load no other local file and no web address, the main frame no
// other address (see PageNavigationPolicy), no frame, plugin, audio or video shows, the page
// loads no local file but its own, no download starts, no link pings, script dialogs are
// answered unseen, no login, file or colour dialog shows, storage ends with the viewer, and
// the page's web process is ended when it takes more than a memory limit (see
// WebProcessGuard).
class HtmlViewer {
  public:
    // The limit for the page's web process, in megabytes, on a machine with
    // `physicalBytes` of memory: 2 GB, or a quarter of a smaller machine's memory, but no
    // less than 512 MB; 2 GB when the memory is not known (0).
    static unsigned memoryLimitMbFor(unsigned long long physicalBytes);
    // The limit on this machine.
    static unsigned defaultMemoryLimitMb();

    explicit HtmlViewer(unsigned memoryLimitMb = defaultMemoryLimitMb());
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

    // Raised when the page's web process ended by itself: it crashed, or it was ended for
    // taking more than the memory limit (then `overMemoryLimit` is true), or for moving
    // within the page without end. The view stays empty until the next load, which starts
    // a fresh process. A page ended for its memory in a process that had shown pages before
    // it is first loaded once more, alone, in a fresh process: only an ending there is
    // raised.
    sigc::signal<void(bool overMemoryLimit)>& signalProcessEnded() { return processEnded_; }

    // Raised when a navigation was not followed (the page tried something it may not
    // do, or the user's click went to the desktop or nowhere), with its address.
    sigc::signal<void(const std::string&)>& signalRefused() { return refused_; }

    // The colour the view shows where the page has not drawn yet (while it loads, or
    // while the view grows): the page's own background.
    void setBackgroundColor(Color color);

    // Asked with the address before the view follows a link the user clicked or opens a
    // new window for one, once for each press of a key or button (presses on one link
    // within the desktop's double-click time are one); answering true cancels that
    // navigation. Loads started from code, links the page's own script clicks (also
    // further ones while it handles the user's click) and the page's own resources are
    // not asked.
    // A navigation the hook lets through still goes only where the page may go.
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
    // A load as asked for: a document's address, or HTML text with its base address.
    struct Load {
        std::string html;
        std::string address;
        bool fromAddress = false;
    };
    void startLoad(Load load);
    void sendLoad();
    void retryInFreshProcess();
    bool retryAloneInFreshProcess();
    void endProcess();
    void rulesReady(WebKitUserContentFilter* rules);
    bool decidePolicy(WebKitPolicyDecision* decision, int type);
    void refuseWhatThePageAsksFor();
    void watchUserActs();
    void watchLoads();
    void watchProcess();
    static int keyPressed(GtkWidget*, GdkEventKey* event, void* self);
    static int keyReleased(GtkWidget*, GdkEventKey* event, void* self);
    static int focusLeft(GtkWidget*, GdkEventFocus*, void* self);

    std::unique_ptr<WebKitWebContext, ObjectUnref> context_;
    std::unique_ptr<WebKitUserContentManager, ObjectUnref> content_;
    unsigned long long memoryLimitBytes_;
    std::unique_ptr<WebProcessGuard::Watch> watch_;
    bool rulesKnown_ = false;
    // No rules could be had: pages are shown at no local address, from where a page
    // reaches no local file.
    bool withoutRules_ = false;
    bool loadWaiting_ = false;  // a load asked for before the rules were known
    WebKitWebView* view_ = nullptr;
    struct SessionStateUnref {
        void operator()(WebKitWebViewSessionState* s) const;
    };
    // The view's session as its first page committed: the history every own load starts from.
    std::unique_ptr<GBytes, BytesUnref> firstSession_;
    void keepFirstSession();
    struct CancellableUnref {
        void operator()(GCancellable* c) const;
    };
    std::unique_ptr<GCancellable, CancellableUnref> cancellable_;  // cancelled at the end
    sigc::signal<void(const std::string&)> documentComplete_;
    sigc::signal<void(bool)> processEnded_;
    sigc::signal<void(const std::string&)> refused_;
    CancelLoad cancelLoad_;
    DeferredCall endMovingPage_;  // ends a page that moves within itself without end
    DeferredCall showPageAgain_;  // after the page blanked its main frame
    DeferredCall retryLoad_;      // after the page's own load failed on its way in
    Load lastLoad_;
    bool lastLoadRetried_ = false;
    bool loadRefused_ = false;  // the load under way was refused, or failed elsewhere
    // The view's web process has shown a page: a load after it may be stuck behind it.
    bool processShowedAPage_ = false;
    // The load under way went to a process that had shown a page before it.
    bool loadFollowsAPage_ = false;
    // The guard ended the view's web process for its memory; its ending is still to come.
    bool endedForMemory_ = false;
    PageNavigationPolicy policy_;
    std::unique_ptr<OptionMenuPopup> optionMenus_;  // the lists of the page's selects
    // The keys down in the view, by key code, oldest first: a press of one of them is the
    // keyboard repeating it.
    std::vector<unsigned> keysDown_;
    std::pair<unsigned, std::uint32_t> lastKeyPress_{0, 0};  // its key and its time
    // Runs out when the viewer's own load has not committed in time: the page before
    // holds its process (an unload handler that never ends).
    std::unique_ptr<GSource, SourceDestroy> commitDeadline_;
    // Read by waiting calls after each loop turn: the viewer may be destroyed meanwhile.
    struct State {
        bool alive = true;
        bool processGone = false;
        int syncDepth = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tsd::ui
