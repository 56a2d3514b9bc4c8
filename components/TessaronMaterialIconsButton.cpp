#include "components/TessaronMaterialIconsButton.h"

#include <gdkmm/cursor.h>
#include <gdkmm/window.h>
#include <gtkmm/window.h>

#include "components/TessaronSVG.h"
#include "toolkit/ui/Graphics.h"
#include "toolkit/ui/PictureMask.h"

namespace tsd {

namespace {
const Color kWhite(0xFFFFFF);
const Color kBlack(0x000000);

bool isReturnKey(guint key) {
    return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
}
}  // namespace

TessaronMaterialIconsButton::TessaronMaterialIconsButton(Clock& clock)
    : TessaronControlCanvas(clock) {
    add_events(Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK | Gdk::KEY_PRESS_MASK);
    scaleChanged = property_scale_factor().signal_changed().connect(
        sigc::mem_fun(*this, &TessaronMaterialIconsButton::refreshIcon));
}

TessaronMaterialIconsButton::~TessaronMaterialIconsButton() {
    *alive = false;
    scaleChanged.disconnect();
    windowKeys.disconnect();
    if (mBackingButton) {
        backingPressed.disconnect();
        mBackingButton.reset();
    }
    raise(Closing);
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
    if (mBackingButton)
        mBackingButton->set_can_default(value);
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
    mBackingButton = std::make_unique<Gtk::Button>("Backing Button for " + get_name());
    mBackingButton->set_can_default(mDefault);
    mBackingButton->set_sensitive(true);
    mBackingButton->set_size_request(10, 10);
    backingPressed = mBackingButton->signal_clicked().connect(
        sigc::mem_fun(*this, &TessaronMaterialIconsButton::onBackingButtonPressed));
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
        windowKeys = window->signal_key_press_event().connect(
            sigc::mem_fun(*this, &TessaronMaterialIconsButton::onWindowKeyPress), false);
    }
    raise(Opening);
}

bool TessaronMaterialIconsButton::onWindowKeyPress(GdkEventKey* event) {
    if (!mBackingButton || !mBackingButton->is_sensitive())
        return false;
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK))
        return false;
    if (event->keyval == GDK_KEY_Escape && mCancel) {
        mBackingButton->clicked();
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
        mBackingButton->clicked();
        return true;
    }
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
    try {
        std::weak_ptr<bool> token = alive;
        TessaronSVG::Initialize([token, this] {
            if (!token.expired())
                renderIcon();
        });
    } catch (...) {
        // A glyph that cannot be drawn leaves the button without one.
    }
}

void TessaronMaterialIconsButton::renderIcon() {
    // Before the button has its place the size it asked for stands in for it.
    int width = get_allocated_width();
    int height = get_allocated_height();
    if (!get_realized())
        get_size_request(width, height);
    // The render runs the main loop while it waits, so the button may be gone after it.
    const std::shared_ptr<bool> stillHere = alive;
    auto glyph = TessaronMaterialIcons::Render(mIconCategory, mIconType, mIconName, kWhite,
                                               static_cast<double>(width - mPadding),
                                               static_cast<double>(height - mPadding));
    if (!*stillHere)
        return;
    mIcon = glyph;
    queue_draw();
}

void TessaronMaterialIconsButton::handlePaint(const Cairo::RefPtr<Cairo::Context>& g) {
    paint(g, get_allocated_width(), get_allocated_height(), get_scale_factor());
}

void TessaronMaterialIconsButton::paint(const Cairo::RefPtr<Cairo::Context>& g, double width,
                                        double height, int scale) {
    const double padding = static_cast<double>(mPadding);
    // The render runs the main loop while it waits, so the button may be gone after it.
    const std::shared_ptr<bool> stillHere = alive;
    Cairo::RefPtr<Cairo::ImageSurface> glyph;
    try {
        glyph =
            TessaronMaterialIcons::Render(mIconCategory, mIconType, mIconName, kWhite,
                                          (width - padding) * scale, (height - padding) * scale);
    } catch (...) {
        // Painting goes on without the glyph rather than take the window down.
    }
    if (!*stillHere)
        return;
    mIcon = glyph;

    const auto w = static_cast<long long>(width);
    const auto h = static_cast<long long>(height);
    if (w < 1 || h < 1 || scale < 1 || w > 32767 || h > 32767)
        return;
    auto bitmap = [&] {
        auto surface = Cairo::ImageSurface::create(
            Cairo::FORMAT_ARGB32, static_cast<int>(w * scale), static_cast<int>(h * scale));
        cairo_surface_set_device_scale(surface->cobj(), scale, scale);
        return surface;
    };

    auto background = bitmap();
    {
        auto bg = Cairo::Context::create(background);
        Color fill = mBackgroundColor.value_or(kWhite);
        if (isHover && mBackgroundColorHover)
            fill = *mBackgroundColorHover;
        ui::Graphics::setColor(bg, fill);
        ui::Graphics::fillRectangle(bg, 0, 0, width, height);
    }

    // White is clear and black opaque: the rounded rectangle stays, the white glyph on it
    // is cut out again.
    auto mask = bitmap();
    {
        auto m = Cairo::Context::create(mask);
        ui::Graphics::setColor(m, kWhite);
        ui::Graphics::fillRectangle(m, 0, 0, w, h);
        ui::Graphics::setColor(m, kBlack);
        ui::Graphics::fillRoundRectangle(m, 0, 0, w, h, mBorderRadius, mBorderRadius);
        if (mIcon && width - padding > 0 && height - padding > 0) {
            const double iconWidth = mIcon->get_width();
            const double iconHeight = mIcon->get_height();
            m->translate((w - iconWidth / scale) / 2, (h - iconHeight / scale) / 2);
            m->scale((width - padding) / iconWidth, (height - padding) / iconHeight);
            m->set_source(mIcon, 0, 0);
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
