#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>

#include <functional>
#include <memory>
#include <string>

#include "toolkit/ui/FrameLayout.h"

namespace tsd {

// The search box: a text field and a magnifying-glass icon on a blue card it paints
// itself, or on a full-width blue band once its owner asks for that. It tells its owner
// about the Return key and every change of its text, and remembers whether the text was
// touched since the owner last cleared the mark.
class HomeSearch : public Gtk::EventBox {
  public:
    HomeSearch();
    ~HomeSearch() override;

    // Events; each handler is given the sending box.
    std::function<void(HomeSearch& sender)> EnterPressed;
    std::function<void(HomeSearch& sender)> TextChanged;

    std::string SearchText() const;
    void SearchText(const std::string& value);
    bool isFullWidth() const { return misFullWidth; }
    // Repaints at the next opportunity, also when the value stays.
    void isFullWidth(bool value);
    // Set on every change of the text and every key other than Return; cleared by the owner.
    bool isChanged = false;

    // Moves the keyboard focus into the text field, 1 ms later.
    void SetFocus();

    Gtk::Entry fieldSearch;
    Gtk::DrawingArea canvasSearchIcon;
    ui::FrameLayout& layout() { return layout_; }
    // The rendered icon, none until the renderer has drawn it.
    const Cairo::RefPtr<Cairo::ImageSurface>& icon() const { return iconSearch; }

  protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    void on_realize() override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_motion_notify_event(GdkEventMotion* event) override;
    bool on_leave_notify_event(GdkEventCrossing* event) override;

  private:
    bool fieldSearch_KeyDown(GdkEventKey* event);
    bool fieldSearch_KeyUp(GdkEventKey* event);
    void fieldSearch_TextChanged();
    bool canvasSearchIcon_Paint(const Cairo::RefPtr<Cairo::Context>& g);
    void onSVGInitialized();
    void renderIcon();
    void showStandardPointer();

    ui::FrameLayout layout_{442, 60};
    bool misFullWidth = false;
    bool isInitialized = false;
    bool opened_ = false;
    bool renderPending_ = false;
    Cairo::RefPtr<Cairo::ImageSurface> iconSearch;
    // Deferred calls and renderer callbacks hold only this, so they do nothing once the box
    // is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tsd
