#pragma once

#include <gtkmm/button.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/TessaronControlCanvas.h"
#include "components/TessaronMaterialIcons.h"
#include "components/TessaronSVG.h"
#include "toolkit/Color.h"
#include "toolkit/DeferredCall.h"

namespace tsd {

// A self-drawn push button: a rounded rectangle in a background colour with one Material
// Icons glyph cut out of it, so whatever lies behind shows through the glyph and the
// corners. Shows a hover colour and the finger pointer under the pointer, and can answer
// the Return key (Default) and the Escape key (Cancel) of its window through a hidden
// standard button of its own. A window placing it sees only Opening, Pressed and Closing.
// A button that takes the focus draws a ring while its focus shows, and Space or Return
// press it while it has the focus.
//
// The glyph is rendered when the icon, the size or the scale factor change, when the
// button opens and whenever the SVG renderer becomes ready (also after it has mended
// itself), and kept: painting only draws the kept glyph, it never renders. A render runs
// the main loop while it waits, so what the Opening handler sets is rendered once the button
// has opened, all of it at once.
class TessaronMaterialIconsButton : public TessaronControlCanvas {
  public:
    explicit TessaronMaterialIconsButton(Clock& clock = Clock::system());
    ~TessaronMaterialIconsButton() override;

    // Events, in declaration order. Closing is raised when the button goes away.
    std::function<void()> Closing;
    std::function<void()> Opening;
    std::function<void()> Pressed;

    // None paints white.
    std::optional<Color> BackgroundColor() const { return mBackgroundColor; }
    void BackgroundColor(std::optional<Color> value);
    // None leaves the fill unchanged under the pointer.
    std::optional<Color> BackgroundColorHover() const { return mBackgroundColorHover; }
    void BackgroundColorHover(std::optional<Color> value);
    // Width and height of the corners' rounding, in points.
    std::int64_t BorderRadius() const { return mBorderRadius; }
    void BorderRadius(std::int64_t value);
    bool Cancel() const { return mCancel; }
    void Cancel(bool value);
    bool Default() const { return mDefault; }
    void Default(bool value);
    TessaronMaterialIcons::IconCategories IconCategory() const { return mIconCategory; }
    void IconCategory(TessaronMaterialIcons::IconCategories value);
    const std::string& IconName() const { return mIconName; }
    void IconName(const std::string& value);
    TessaronMaterialIcons::IconTypes IconType() const { return mIconType; }
    void IconType(TessaronMaterialIcons::IconTypes value);
    // The margins around the glyph together, in points (half on each side).
    std::int64_t Padding() const { return mPadding; }
    void Padding(std::int64_t value);

    // Draws the button into `g` as a control of `width` x `height` points on a display
    // of `scale` pixels per point, with the kept glyph.
    void paint(const Cairo::RefPtr<Cairo::Context>& g, double width, double height, int scale);
    // Draws the focus ring inside the edge of a button of `width` x `height` points.
    void paintFocusRing(const Cairo::RefPtr<Cairo::Context>& g, double width, double height) const;

    // Renders the glyph for a button of `width` x `height` points at `scale` pixels per
    // point and keeps it for painting, then repaints. The button calls it itself (see
    // above); it runs the main loop while the renderer works.
    void renderGlyph(double width, double height, int scale);

    // The glyph picture of the last render, or none.
    const Cairo::RefPtr<Cairo::ImageSurface>& icon() const { return icon_; }
    // The hidden standard button behind Default and Cancel; none before the button opens.
    Gtk::Button* backingButton() const { return backingButton_.get(); }

  protected:
    // What the button makes of the canvas's events.
    void handleOpening() override;
    void handlePaint(const Cairo::RefPtr<Cairo::Context>& g) override;
    void handlePointerPress(Point upPos) override;
    void handleResized() override;
    // Consumed.
    void handlePointerDoublePress(Point) override {}
    bool handlePointerDown(Point) override { return false; }
    bool handlePointerDrag(Point) override { return false; }
    void handlePointerLongPress(Point) override {}
    bool handlePointerUp(Point) override { return false; }

    void on_size_allocate(Gtk::Allocation& allocation) override;
    bool on_enter_notify_event(GdkEventCrossing* event) override;
    bool on_leave_notify_event(GdkEventCrossing* event) override;
    // The rest of the toolkit's notifications stop here.
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;
    bool on_motion_notify_event(GdkEventMotion* event) override;
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_key_release_event(GdkEventKey*) override { return false; }
    bool on_scroll_event(GdkEventScroll*) override { return false; }
    bool on_focus_in_event(GdkEventFocus*) override;
    bool on_focus_out_event(GdkEventFocus*) override;

  private:
    // What a kept glyph was rendered for.
    struct GlyphKey {
        TessaronMaterialIcons::IconCategories category;
        TessaronMaterialIcons::IconTypes type;
        std::string name;
        long long pixelWidth, pixelHeight;
        bool operator==(const GlyphKey&) const = default;
    };

    void refreshIcon();
    void renderIcon();
    // Renders from the main loop, outside the handler that asks, once however often it is
    // asked meanwhile.
    void refreshLater();
    // Renders again, outside the handler that found it out of date, when the kept glyph
    // was rendered for another size, scale or icon.
    void refreshLaterIfStale();
    GlyphKey wantedGlyph(double width, double height, int scale) const;
    void onBackingButtonPressed();
    bool onWindowKeyPress(GdkEventKey* event);
    void setCursor(const char* name);
    void raise(const std::function<void()>& event) {
        if (event)
            event();
    }

    std::optional<Color> mBackgroundColor;
    std::optional<Color> mBackgroundColorHover;
    std::int64_t mBorderRadius = 0;
    bool mCancel = false;
    bool mDefault = false;
    TessaronMaterialIcons::IconCategories mIconCategory =
        TessaronMaterialIcons::IconCategories::Action;
    std::string mIconName;
    TessaronMaterialIcons::IconTypes mIconType = TessaronMaterialIcons::IconTypes::Filled;
    std::int64_t mPadding = 0;

    std::unique_ptr<Gtk::Button> backingButton_;
    sigc::connection backingPressed_;
    sigc::connection windowKeys_;
    sigc::connection scaleChanged_;
    Cairo::RefPtr<Cairo::ImageSurface> icon_;
    std::optional<GlyphKey> iconKey_;  // what icon_ shows, once a render has run
    bool isHover = false;
    TessaronSVG::ReadyListener rendererReady_;
    DeferredCall refreshCall_;
    // While the Opening handler runs, renders are only marked due.
    bool opening_ = false;
    bool renderDue_ = false;
    // Cleared when the button goes: a render runs the main loop, in which the window may
    // take the button down.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tsd
