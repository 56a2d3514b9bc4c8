#pragma once

#include <cairomm/surface.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/DeferredCall.h"

typedef struct _WebKitWebView WebKitWebView;

namespace Gtk {
class Window;
}

namespace tsd {

namespace ui {
class HtmlViewer;
}

// Turns SVG text into a picture of a given pixel size. A hidden web view draws the SVG on
// a canvas and hands back a PNG; the view's page loads in the background once the
// renderer is started, and until then Render answers none. A render blocks the UI thread
// (running its main loop) until the page answers, for kRenderBudget at most: never call
// it from a paint handler. Process-wide; UI thread only.
//
// The renderer mends itself: when the page's web process goes away it loads the page
// again, and when the page stops answering it is not asked again until it answers. Either
// way Render answers none meanwhile, and the renderer is ready again afterwards: whoever
// draws rendered pictures listens with WhenReady and renders them anew then.
class TessaronSVG {
  public:
    using InitializedCallback = std::function<void()>;
    using Picture = Cairo::RefPtr<Cairo::ImageSurface>;

    // Runs `callback` once the renderer is ready: at once when it is, otherwise when the
    // page has loaded (or answers again), in the order of the calls. Starts the renderer
    // when nobody has. An error the callback raises is reported on stderr.
    static void Initialize(InitializedCallback callback = {});

    // Keeps a listener registered while it lives. Move-only.
    class ReadyListener {
      public:
        ReadyListener() = default;
        ReadyListener(ReadyListener&& other) noexcept;
        ReadyListener& operator=(ReadyListener&& other) noexcept;
        ~ReadyListener();
        void disconnect();

      private:
        friend class TessaronSVG;
        explicit ReadyListener(std::uint64_t id) : id_(id) {}
        std::uint64_t id_ = 0;
    };
    // Calls `listener` every time the renderer becomes ready, until the returned handle
    // goes: when its page has loaded, again after a reload that followed the loss of its
    // web process, and when a page that had stopped answering answers again. Not called
    // at once when the renderer is ready already (Initialize does that). A window that
    // shows rendered icons renders them here and at its opening, then repaints; its paint
    // handlers draw only what it keeps.
    [[nodiscard]] static ReadyListener WhenReady(std::function<void()> listener);

    // `svg` drawn to fit `width` x `height` pixels, centred, keeping its proportions;
    // none while the renderer is not ready, for an empty text, a size below 1 or beyond
    // the largest canvas (kMaxSide, kMaxArea), when the page cannot draw it and when it
    // gives no answer in time. Raises RuntimeException when the page answers something
    // that is not a picture.
    static Picture Render(const std::string& svg, long long width, long long height);

    // The largest picture Render asks the page for: a longer side than a picture can
    // hold, or more pixels than the page's canvas takes, gives none.
    static constexpr long long kMaxSide = 32767;
    static constexpr long long kMaxArea = 16384LL * 16384LL;

    // The longest one Render waits for the page, all attempts together.
    static constexpr std::chrono::milliseconds kRenderBudget{500};
    // A page that has not answered for this long is given up: its web process is ended,
    // and the page loaded again as after any loss of it.
    static constexpr unsigned kHungPageLimitMs = 5000;

    static bool IsInitialized();

    // `length` random ASCII letters.
    static std::string GenerateUUID(int length);

    // The page's answer for one render: none when it has none ("" or "undefined", or the
    // empty data URL of a canvas the page could not make), the PNG that a data URL
    // carries, and RuntimeException for anything else.
    static Picture PictureFromAnswer(const std::string& answer);

    // The hidden page's web view, or none before the renderer exists. For diagnosis and
    // for tests that make the page fail.
    static WebKitWebView* webView();

    TessaronSVG(const TessaronSVG&) = delete;
    TessaronSVG& operator=(const TessaronSVG&) = delete;
    ~TessaronSVG();

  private:
    TessaronSVG();

    struct Shared;
    static Shared& shared();
    static void createInstance();
    static bool ready();
    static int getDisplayMinimum();
    static void invokeDelegates();
    static void SetToolWindow(Gtk::Window& window);
    void loadPage();
    void onDocumentComplete(const std::string& url);
    void onWebProcessTerminated();
    void awaitAnswer();
    Picture renderSVG(const std::string& id, const std::string& svg, long long width,
                      long long height, std::chrono::steady_clock::time_point deadline);

    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<ui::HtmlViewer> renderer;
    std::map<std::string, int> attempts;

    std::filesystem::path baseFile_;
    // False from a render that got no answer in time until the page answers again.
    bool answering_ = true;
    // Counts the page's loads; an answer meant for an earlier page is not taken.
    std::uint64_t pageGeneration_ = 0;
    // Reloads after the web process went away, each waiting twice as long as the one
    // before while nothing is drawn in between, so a page that dies at once does not keep
    // the UI thread busy.
    DeferredCall reloadCall_;
    unsigned reloadDelayMs_ = 0;
    DeferredCall giveUpCall_;  // ends a page that stays silent past kHungPageLimitMs
};

}  // namespace tsd
