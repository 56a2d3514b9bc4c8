#pragma once

#include <cairomm/surface.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
// (running its main loop) until the page answers. Process-wide; UI thread only.
class TessaronSVG {
  public:
    using InitializedCallback = std::function<void()>;
    using Picture = Cairo::RefPtr<Cairo::ImageSurface>;

    // Runs `callback` once the renderer is ready: at once when it is, otherwise after the
    // page has loaded, in the order of the calls. Starts the renderer when nobody has.
    static void Initialize(InitializedCallback callback = {});

    // `svg` drawn to fit `width` x `height` pixels, centred, keeping its proportions;
    // none while the renderer is not ready, for an empty text or a size below 1, and when
    // the page cannot draw it. Raises RuntimeException when the page answers something
    // that is not a picture.
    static Picture Render(const std::string& svg, long long width, long long height);

    static bool IsInitialized();

    // `length` random ASCII letters.
    static std::string GenerateUUID(int length);

    // The page's answer for one render: none when it has none ("" or "undefined"), the
    // PNG that a data URL carries, and RuntimeException for anything else.
    static Picture PictureFromAnswer(const std::string& answer);

    TessaronSVG(const TessaronSVG&) = delete;
    TessaronSVG& operator=(const TessaronSVG&) = delete;
    ~TessaronSVG();

  private:
    TessaronSVG();

    struct Shared;
    static Shared& shared();
    static void createInstance();
    static int getDisplayMinimum();
    static void invokeDelegates();
    static void SetToolWindow(Gtk::Window& window);
    void onDocumentComplete(const std::string& url);
    Picture renderSVG(const std::string& id, const std::string& svg, long long width,
                      long long height);

    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<ui::HtmlViewer> renderer;
    std::map<std::string, int> attempts;
};

}  // namespace tsd
