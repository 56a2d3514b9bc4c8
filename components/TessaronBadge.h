#pragma once

#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "toolkit/Color.h"

namespace tsd {

// A self-drawn badge: a filled rounded rectangle (or pill) with one line of centred text
// whose size is fitted to the control on every paint. Used as a push button.
// Events are raised only while the badge is enabled (sensitive).
class TessaronBadge : public Gtk::DrawingArea {
  public:
    TessaronBadge();

    std::function<void()> DoublePressed;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;
    std::function<void()> Pressed;

    // Every setter stores the value unchecked and asks for a repaint.
    std::optional<Color> BackgroundColor() const { return mBackgroundColor; }
    void BackgroundColor(std::optional<Color> value);
    std::optional<Color> TextColor() const { return mTextColor; }
    void TextColor(std::optional<Color> value);
    const std::string& Text() const { return mText; }
    void Text(const std::string& value);
    // A font family; empty or "System" is the desktop's interface font.
    const std::string& TextFont() const { return mTextFont; }
    void TextFont(const std::string& value);
    bool Bold() const { return mBold; }
    void Bold(bool value);
    bool Italic() const { return mItalic; }
    void Italic(bool value);
    bool Underline() const { return mUnderline; }
    void Underline(bool value);
    // Corner size: the diameter of the rounding ellipse.
    std::int64_t BorderRadius() const { return mBorderRadius; }
    void BorderRadius(std::int64_t value);
    std::int64_t TextPadding() const { return mTextPadding; }
    void TextPadding(std::int64_t value);
    bool IsButton() const { return mIsButton; }
    void IsButton(bool value);
    bool IsPill() const { return mIsPill; }
    void IsPill(bool value);

    // Draws the badge into `cr` as a control of `width` x `height` points.
    void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);
    // The font size the last paint fitted, in points.
    float fontSize() const { return fontSize_; }

  protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;
    bool on_enter_notify_event(GdkEventCrossing* event) override;
    bool on_leave_notify_event(GdkEventCrossing* event) override;
    // Consumed so that the window placing the badge never sees them.
    bool on_key_press_event(GdkEventKey*) override { return false; }
    bool on_key_release_event(GdkEventKey*) override { return false; }
    bool on_motion_notify_event(GdkEventMotion*) override { return true; }
    bool on_scroll_event(GdkEventScroll*) override { return false; }

  private:
    void refresh() { queue_draw(); }
    void setFontSize(const Glib::RefPtr<Pango::Layout>& layout, double width, double height);
    void applyFont(const Glib::RefPtr<Pango::Layout>& layout, float size) const;
    void raise(const std::function<void()>& event) {
        if (event)
            event();
    }

    std::optional<Color> mBackgroundColor;
    bool mBold = false;
    std::int64_t mBorderRadius = 8;
    bool mIsButton = false;
    bool mIsPill = false;
    bool mItalic = false;
    std::string mText = "Untitled";
    std::optional<Color> mTextColor;
    std::string mTextFont;
    std::int64_t mTextPadding = 0;
    bool mUnderline = false;

    bool isMouseDown = false;
    bool isMouseOver = false;
    float fontSize_ = 1.0f;
};

}  // namespace tsd
