#include "components/TessaronMaterialIconsButton.h"

#include <gdkmm/cursor.h>
#include <gdkmm/window.h>
#include <gtkmm/window.h>

#include <utility>

#include "components/TessaronColors.h"
#include "toolkit/UncaughtError.h"
#include "toolkit/ui/Graphics.h"
#include "toolkit/ui/PictureMask.h"

namespace tsd {

namespace {
const Color kWhite(0xFFFFFF);
const Color kBlack(0x000000);

bool isReturnKey(guint key) {
    return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
}

bool isSpaceKey(guint key) {
    return key == GDK_KEY_space || key == GDK_KEY_KP_Space;
}

bool hasCommandModifier(const GdkEventKey& event) {
    return event.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
}
}  // namespace

TessaronMaterialIconsButton::TessaronMaterialIconsButton(Clock& clock)
    : TessaronControlCanvas(clock) {
    add_events(Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK | Gdk::KEY_PRESS_MASK);
    scaleChanged_ = property_scale_factor().signal_changed().connect(
        sigc::mem_fun(*this, &TessaronMaterialIconsButton::refreshLaterIfStale));
    // Also after the renderer has mended itself, when the kept glyph may be none.
    rendererReady_ = TessaronSVG::WhenReady([this] { refreshIcon(); });
}

TessaronMaterialIconsButton::~TessaronMaterialIconsButton() {
    *alive_ = false;
    rendererReady_.disconnect();
    refreshCall_.cancel();
    scaleChanged_.disconnect();
    windowKeys_.disconnect();
    if (backingButton_) {
        backingPressed_.disconnect();
        backingButton_.reset();
    }
    // An error cannot leave a destructor: it is reported instead.
    try {
        raise(Closing);
    } catch (...) {
        UncaughtError::report("the Closing handler of an icon button");
    }
}

void TessaronMaterialIconsButton::BackgroundColor(std::optional<Color> value) {
    mBackgroundColor = value;
    queue_draw();
}

void TessaronMaterialIconsButton::BackgroundColorHover(std::optional<Color> value) {
    mBackgroundColorHover = value;
    queue_draw();
}

void TessaronMaterialIconsButton::BorderRadius(std::int64_t value) {
    mBorderRadius = value;
    refreshIcon();
}

void TessaronMaterialIconsButton::Cancel(bool value) {
    mCancel = value;
}

void TessaronMaterialIconsButton::Default(bool value) {
    mDefault = value;
    if (backingButton_)
        backingButton_->set_can_default(value);
}

void TessaronMaterialIconsButton::IconCategory(TessaronMaterialIcons::IconCategories value) {
    mIconCategory = value;
    refreshIcon();
}

void TessaronMaterialIconsButton::IconName(const std::string& value) {
    mIconName = value;
    refreshIcon();
}

void TessaronMaterialIconsButton::IconType(TessaronMaterialIcons::IconTypes value) {
    mIconType = value;
    refreshIcon();
}

void TessaronMaterialIconsButton::Padding(std::int64_t value) {
    mPadding = value;
    refreshIcon();
}

void TessaronMaterialIconsButton::handleOpening() {
    // The standard button is never placed: it only carries the Return and Escape roles,
    // which the window's key handling below gives it.
    backingButton_ = std::make_unique<Gtk::Button>("Backing Button for " + get_name());
    backingButton_->set_can_default(mDefault);
    backingButton_->set_sensitive(true);
    backingButton_->set_size_request(10, 10);
    backingPressed_ = backingButton_->signal_clicked().connect(
        sigc::mem_fun(*this, &TessaronMaterialIconsButton::onBackingButtonPressed));
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
        windowKeys_ = window->signal_key_press_event().connect(
            sigc::mem_fun(*this, &TessaronMaterialIconsButton::onWindowKeyPress), false);
    }
    // The toolkit goes on opening the button after this: a render here, which runs the main
    // loop, would leave it to open a button the window may have taken down meanwhile.
    opening_ = true;
    try {
        raise(Opening);
    } catch (...) {
        opening_ = false;
        throw;
    }
    opening_ = false;
    // What the handler set is rendered after the opening, once; so is a glyph rendered for
    // the size the button was made with, when it opens with another.
    if (std::exchange(renderDue_, false))
        refreshLater();
    else
        refreshLaterIfStale();
}

bool TessaronMaterialIconsButton::onWindowKeyPress(GdkEventKey* event) {
    if (!backingButton_ || !backingButton_->is_sensitive())
        return false;
    if (hasCommandModifier(*event))
        return false;
    if (event->keyval == GDK_KEY_Escape && mCancel) {
        backingButton_->clicked();
        return true;
    }
    if (isReturnKey(event->keyval) && mDefault) {
        auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
        if (!window)
            return false;
        // A focused push button answers Return itself, and a focused control that uses
        // Return (a text field) keeps it.
        const Gtk::Widget* focus = window->get_focus();
        if (focus && focus != this && focus->get_receives_default())
            return false;
        if (gtk_window_propagate_key_event(window->gobj(), event))
            return true;
        backingButton_->clicked();
        return true;
    }
    return false;
}

// The focused button is pressed from the keyboard as a standard push button is.
bool TessaronMaterialIconsButton::on_key_press_event(GdkEventKey* event) {
    if (!is_focus() || !is_sensitive() || hasCommandModifier(*event))
        return false;
    if (!isSpaceKey(event->keyval) && !isReturnKey(event->keyval))
        return false;
    raise(Pressed);
    return true;
}

bool TessaronMaterialIconsButton::on_focus_in_event(GdkEventFocus*) {
    queue_draw();
    return false;
}

bool TessaronMaterialIconsButton::on_focus_out_event(GdkEventFocus*) {
    queue_draw();
    return false;
}

void TessaronMaterialIconsButton::onBackingButtonPressed() {
    raise(Pressed);
}

void TessaronMaterialIconsButton::handlePointerPress(Point) {
    raise(Pressed);
}

void TessaronMaterialIconsButton::handleResized() {
    queue_draw();
}

void TessaronMaterialIconsButton::on_size_allocate(Gtk::Allocation& allocation) {
    TessaronControlCanvas::on_size_allocate(allocation);
    refreshLaterIfStale();
}

bool TessaronMaterialIconsButton::on_enter_notify_event(GdkEventCrossing*) {
    if (is_sensitive()) {
        isHover = true;
        setCursor("pointer");
        queue_draw();
    }
    return true;
}

bool TessaronMaterialIconsButton::on_leave_notify_event(GdkEventCrossing*) {
    isHover = false;
    setCursor(nullptr);
    queue_draw();
    return true;
}

void TessaronMaterialIconsButton::setCursor(const char* name) {
    auto window = get_window();
    if (!window)
        return;
    if (name) {
        window->set_cursor(Gdk::Cursor::create(window->get_display(), name));
    } else {
        window->set_cursor();  // the standard pointer of the parent
    }
}

bool TessaronMaterialIconsButton::on_button_press_event(GdkEventButton* event) {
    TessaronControlCanvas::on_button_press_event(event);
    return true;
}

bool TessaronMaterialIconsButton::on_button_release_event(GdkEventButton* event) {
    TessaronControlCanvas::on_button_release_event(event);
    return true;
}

bool TessaronMaterialIconsButton::on_motion_notify_event(GdkEventMotion* event) {
    TessaronControlCanvas::on_motion_notify_event(event);
    return true;
}

void TessaronMaterialIconsButton::refreshIcon() {
    if (mIconName.empty())
        return;
    if (opening_) {
        renderDue_ = true;
        return;
    }
    try {
        // Starts the renderer when nobody has; once it is ready, rendererReady_ renders.
        TessaronSVG::Initialize();
        if (TessaronSVG::IsInitialized())
            renderIcon();
    } catch (...) {
        // A glyph that cannot be drawn leaves the button without one.
    }
}

// Before the button has its place, the size it asked for stands in for it.
void TessaronMaterialIconsButton::renderIcon() {
    int width = get_allocated_width();
    int height = get_allocated_height();
    if (!get_realized() || width <= 1 || height <= 1)
        get_size_request(width, height);
    renderGlyph(width, height, get_scale_factor());
}

TessaronMaterialIconsButton::GlyphKey TessaronMaterialIconsButton::wantedGlyph(double width,
                                                                               double height,
                                                                               int scale) const {
    const auto padding = static_cast<double>(mPadding);
    return {mIconCategory, mIconType, mIconName, static_cast<long long>((width - padding) * scale),
            static_cast<long long>((height - padding) * scale)};
}

void TessaronMaterialIconsButton::renderGlyph(double width, double height, int scale) {
    const GlyphKey wanted = wantedGlyph(width, height, std::max(1, scale));
    // The render runs the main loop while it waits, so the button may be gone after it.
    const std::shared_ptr<bool> stillHere = alive_;
    Cairo::RefPtr<Cairo::ImageSurface> glyph;
    bool rendererFailed = false;
    try {
        glyph = TessaronMaterialIcons::Render(wanted.category, wanted.type, wanted.name, kWhite,
                                              static_cast<double>(wanted.pixelWidth),
                                              static_cast<double>(wanted.pixelHeight));
        rendererFailed = !glyph && TessaronMaterialIcons::HasRepresentation(
                                       wanted.category, wanted.type, wanted.name);
    } catch (...) {
        UncaughtError::report("the glyph of an icon button");
    }
    if (!*stillHere)
        return;
    const bool sameIcon = iconKey_ && iconKey_->category == wanted.category &&
                          iconKey_->type == wanted.type && iconKey_->name == wanted.name;
    if (rendererFailed && sameIcon) {
        // The renderer could not answer now: the glyph kept from before is still the right
        // one, at another size at worst, until the renderer is ready again.
        return;
    }
    icon_ = glyph;
    iconKey_ = wanted;
    queue_draw();
}

void TessaronMaterialIconsButton::refreshLaterIfStale() {
    if (mIconName.empty() || !get_realized())
        return;
    const GlyphKey wanted =
        wantedGlyph(get_allocated_width(), get_allocated_height(), get_scale_factor());
    if (iconKey_ != wanted)
        refreshLater();
}

void TessaronMaterialIconsButton::refreshLater() {
    if (!refreshCall_.pending())
        refreshCall_ = DeferredCall::schedule(0, [this] { refreshIcon(); });
}

void TessaronMaterialIconsButton::handlePaint(const Cairo::RefPtr<Cairo::Context>& g) {
    paint(g, get_allocated_width(), get_allocated_height(), get_scale_factor());
    if (has_visible_focus())
        paintFocusRing(g, get_allocated_width(), get_allocated_height());
}

// Two points wide inside the button's rounded edge, in a dark shade of its own colour, so
// that it shows on the button whatever lies around it.
void TessaronMaterialIconsButton::paintFocusRing(const Cairo::RefPtr<Cairo::Context>& g,
                                                 double width, double height) const {
    constexpr double kPen = 2;
    if (width <= 2 * kPen || height <= 2 * kPen)
        return;
    ui::Graphics::setColor(g, TessaronColors::Darken(mBackgroundColor.value_or(kWhite), 45));
    const auto corner = static_cast<double>(mBorderRadius);
    ui::Graphics::drawRoundRectangle(g, 0, 0, width, height, corner, corner, kPen);
}

void TessaronMaterialIconsButton::paint(const Cairo::RefPtr<Cairo::Context>& g, double width,
                                        double height, int scale) {
    const double padding = static_cast<double>(mPadding);
    auto background = BitmapForCaching(width, height, scale);
    auto mask = BitmapForCaching(width, height, scale);
    if (!background || !mask)
        return;
    const auto w = static_cast<double>(static_cast<long long>(width));
    const auto h = static_cast<double>(static_cast<long long>(height));
    {
        auto bg = Cairo::Context::create(background);
        Color fill = mBackgroundColor.value_or(kWhite);
        if (isHover && mBackgroundColorHover)
            fill = *mBackgroundColorHover;
        ui::Graphics::setColor(bg, fill);
        ui::Graphics::fillRectangle(bg, 0, 0, w, h);
    }

    // White is clear and black opaque: the rounded rectangle stays, the white glyph on it
    // is cut out again. The glyph fills the button less its padding, centred, whatever
    // size it was rendered at.
    {
        auto m = Cairo::Context::create(mask);
        ui::Graphics::setColor(m, kWhite);
        ui::Graphics::fillRectangle(m, 0, 0, w, h);
        ui::Graphics::setColor(m, kBlack);
        ui::Graphics::fillRoundRectangle(m, 0, 0, w, h, mBorderRadius, mBorderRadius);
        if (icon_ && width - padding > 0 && height - padding > 0) {
            m->translate((w - (width - padding)) / 2, (h - (height - padding)) / 2);
            m->scale((width - padding) / icon_->get_width(),
                     (height - padding) / icon_->get_height());
            m->set_source(icon_, 0, 0);
            m->paint();
        }
    }
    background->flush();
    mask->flush();
    ui::PictureMask::apply(background, mask);

    g->save();
    g->set_source(background, 0, 0);
    g->paint();
    g->restore();
}

}  // namespace tsd
