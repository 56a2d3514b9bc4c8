/*
 * Shows a search entry and a magnifying-glass icon on a rounded band with a shadowed white input
 * area, and reports text changes and Return through the TextChanged and EnterPressed callbacks.
 * The icon is made late: the first realize defers starting TessaronSVG, whose callback renders the
 * icon. A paint only draws the finished picture or schedules another render. Every deferred call
 * holds a weak pointer to alive_ and does nothing once it cannot be locked. The destructor also
 * sets the flag false, which renderIcon checks after its render.
 */
#include "browser/HomeSearch.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/cssprovider.h>

#include "components/TessaronColors.h"
#include "components/TessaronFontAwesome.h"
#include "components/TessaronSVG.h"
#include "toolkit/DeferredCall.h"
#include "toolkit/ui/Graphics.h"

namespace tsd {

namespace {

// Margin between the band's edge and the white input area.
constexpr double kInset = 10;
constexpr double kCorner = 10;
// The band colour, darkened by 10 before it is painted.
constexpr Color kBand{0x2596BE};
constexpr Color kIconColor{0x212529};

// Takes the main, keypad and ISO Enter keys alike.
bool isReturn(const GdkEventKey* event) {
    return event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
           event->keyval == GDK_KEY_ISO_Enter;
}

}  // namespace

HomeSearch::HomeSearch() {
    // Painted by the box itself; its own window only catches the pointer.
    set_visible_window(false);
    // Keeps the box's window below its children, so the entry gets its clicks and keys first.
    set_above_child(false);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK);
    layout_.setMinimumSize(0, 0);

    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "entry { background: #FEFEFE; color: #010100; border: none; box-shadow: none;"
        " outline: none; min-height: 0; padding: 0 2px; font-size: 18px; }");
    fieldSearch.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    fieldSearch.set_has_frame(false);
    fieldSearch.set_name("fieldSearch");
    // The entry is locked left, top and right, so it widens with the box.
    layout_.put(fieldSearch, 56, 20, 366, 24,
                ui::FrameLayout::LockLeft | ui::FrameLayout::LockTop | ui::FrameLayout::LockRight);
    fieldSearch.signal_changed().connect([this] { fieldSearch_TextChanged(); });
    // Connected before the default handlers, so returning true here stops Return from reaching the
    // entry.
    fieldSearch.signal_key_press_event().connect(
        [this](GdkEventKey* event) { return fieldSearch_KeyDown(event); }, false);
    fieldSearch.signal_key_release_event().connect(
        [this](GdkEventKey* event) { return fieldSearch_KeyUp(event); }, false);

    canvasSearchIcon.set_name("canvasSearchIcon");
    canvasSearchIcon.set_can_focus(false);
    layout_.put(canvasSearchIcon, 20, 19, 24, 24);
    canvasSearchIcon.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& g) { return canvasSearchIcon_Paint(g); });

    // The box takes no focus; clicks pass focus to the entry.
    set_can_focus(false);
    add(layout_);
    layout_.show_all();
}

HomeSearch::~HomeSearch() {
    *alive_ = false;
}

std::string HomeSearch::SearchText() const {
    return fieldSearch.get_text();
}

void HomeSearch::SearchText(const std::string& value) {
    fieldSearch.set_text(value);
}

void HomeSearch::isFullWidth(bool value) {
    misFullWidth = value;
    queue_draw();
}

void HomeSearch::SetFocus() {
    std::weak_ptr<bool> alive = alive_;
    // Deferred, and skipped if the box is gone by then.
    DeferredCall::post(1, [this, alive] {
        if (alive.lock())
            fieldSearch.grab_focus();
    });
}

bool HomeSearch::fieldSearch_KeyDown(GdkEventKey* event) {
    // Return belongs to the owner, not to the field.
    if (isReturn(event))
        return true;
    // Set on every other key press, also on keys that leave the text unchanged.
    isChanged = true;
    return false;
}

bool HomeSearch::fieldSearch_KeyUp(GdkEventKey* event) {
    // Return is reported on release, as its press was swallowed.
    if (isReturn(event) && EnterPressed)
        EnterPressed(*this);
    return false;
}

void HomeSearch::fieldSearch_TextChanged() {
    isChanged = true;
    if (TextChanged)
        TextChanged(*this);
}

void HomeSearch::on_realize() {
    Gtk::EventBox::on_realize();
    // The guard makes a later realize start nothing again.
    if (opened_)
        return;
    opened_ = true;
    // The toolkit goes on opening the box after this, and cannot once its window has gone:
    // the icon, whose render runs the main loop, is asked for after the opening.
    std::weak_ptr<bool> alive = alive_;
    DeferredCall::post(0, [this, alive] {
        if (!alive.lock())
            return;
        TessaronSVG::Initialize([this, alive] {
            if (alive.lock())
                onSVGInitialized();
        });
    });
}

void HomeSearch::onSVGInitialized() {
    isInitialized = true;
    renderIcon();
}

// Rendering waits for the renderer's page: it runs here, outside any painting, and the
// painting only draws what it left.
void HomeSearch::renderIcon() {
    // Cleared first, so a paint after a failed render can schedule another.
    renderPending_ = false;
    if (iconSearch)
        return;
    // Renders at device pixels and sets the device scale, so a 24-point frame at scale 2 is
    // rendered at 48 pixels and drawn at 24 points.
    const int scale = std::max(1, canvasSearchIcon.get_scale_factor());
    const double width = layout_.frame(canvasSearchIcon).get_width();
    const double height = layout_.frame(canvasSearchIcon).get_height();
    // The render runs the main loop while it waits, so the box may be gone after it.
    const std::weak_ptr<bool> stillHere = alive_;
    auto icon =
        TessaronFontAwesome::Render(TessaronFontAwesome::IconTypes::Solid, "magnifying-glass",
                                    kIconColor, width * scale, height * scale);
    // Expired or false both mean the box is going away, so the result is dropped.
    if (const auto open = stillHere.lock(); !open || !*open)
        return;
    if (icon)
        cairo_surface_set_device_scale(icon->cobj(), scale, scale);
    // The result may be null; the next paint then schedules a retry.
    iconSearch = icon;
    canvasSearchIcon.queue_draw();
}

bool HomeSearch::canvasSearchIcon_Paint(const Cairo::RefPtr<Cairo::Context>& g) {
    if (iconSearch) {
        g->set_source(iconSearch, 0, 0);
        g->paint();
    } else if (isInitialized && !renderPending_) {
        // A render that gave nothing is tried again soon, never from inside a paint.
        renderPending_ = true;
        std::weak_ptr<bool> alive = alive_;
        DeferredCall::post(1, [this, alive] {
            if (alive.lock())
                renderIcon();
        });
    }
    return true;
}

bool HomeSearch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double width = get_allocated_width();
    const double height = get_allocated_height();
    ui::Graphics::setColor(cr, TessaronColors::Darken(kBand, 10));
    if (misFullWidth)
        ui::Graphics::fillRectangle(cr, 0, 0, width, height);
    else
        ui::Graphics::fillRoundRectangle(cr, 0, 0, width, height, kCorner, kCorner);

    // The white input area with a soft shadow 2 points below it: black at alpha 180 of 255
    // transparency, blurred over 2 points.
    const double areaWidth = width - 2 * kInset;
    const double areaHeight = height - 2 * kInset;
    // A box no wider or taller than twice the inset gets only its band.
    if (areaWidth > 0 && areaHeight > 0) {
        // (255 - 180) / 255 is about 0.29, split over three layers of about 0.1. Each larger layer
        // spreads 1 point further, so the shadow is darkest near the area.
        constexpr double kShadowOpacity = (255.0 - 180.0) / 255.0;
        constexpr int kBlur = 2;
        for (int i = kBlur; i >= 0; --i) {
            cr->set_source_rgba(0, 0, 0, kShadowOpacity / (kBlur + 1));
            ui::Graphics::fillRoundRectangle(cr, kInset - i, kInset + 2 - i, areaWidth + 2 * i,
                                             areaHeight + 2 * i, kCorner + i, kCorner + i);
        }
        ui::Graphics::setColor(cr, Color(0xFFFFFF));
        ui::Graphics::fillRoundRectangle(cr, kInset, kInset, areaWidth, areaHeight, kCorner,
                                         kCorner);
    }
    // Chaining last draws the entry and icon over this painting.
    return Gtk::EventBox::on_draw(cr);
}

bool HomeSearch::on_button_press_event(GdkEventButton* event) {
    fieldSearch.grab_focus();
    Gtk::EventBox::on_button_press_event(event);
    // Returning false lets the press go on to other handlers after focusing the entry.
    return false;
}

void HomeSearch::showStandardPointer() {
    // Resets to the standard pointer on motion and leave.
    if (auto window = get_window())
        window->set_cursor(Gdk::Cursor::create(get_display(), "default"));
}

bool HomeSearch::on_motion_notify_event(GdkEventMotion* event) {
    showStandardPointer();
    return Gtk::EventBox::on_motion_notify_event(event);
}

bool HomeSearch::on_leave_notify_event(GdkEventCrossing* event) {
    showStandardPointer();
    return Gtk::EventBox::on_leave_notify_event(event);
}

}  // namespace tsd
