/*
 * Turns GTK events on a drawing area into callback fields: Paint on each draw, Opening once at the
 * first realize, Resized when a paint finds a new allocation, and primary-button input sorted into
 * down, drag, up, press, double press and long press. mouseDown keeps the previous press record,
 * starts a new one and schedules a long-press call on the clock; mouseDrag and mouseUp cancel that
 * call, and mouseUp compares the times in the two records. A shared alive flag, cleared in the
 * destructor, lets a handler see that a callback has destroyed the canvas and stop touching
 * members. Static helpers build scaled cache surfaces, colourize images and fill gradients.
 */
#include "components/TessaronControlCanvas.h"

#include <gdkmm/window.h>

#include <algorithm>
#include <cmath>

#include "toolkit/ui/PictureMask.h"

namespace tsd {

namespace {

// Times in milliseconds; the clock gives microseconds, which mouseUp divides by 1000.
constexpr unsigned kLongPressMs = 1000;
constexpr double kDragDistance = 10.0;
constexpr double kDoublePressMs = 500.0;
constexpr double kPressMs = 1000.0;

// Mouse coordinates are whole points relative to the canvas's top-left corner.
TessaronControlCanvas::Point pointOf(double x, double y) {
    // Floor, not truncation: 12.7 gives 12 and -0.3 gives -1.
    return {std::floor(x), std::floor(y)};
}

void addStop(const Cairo::RefPtr<Cairo::LinearGradient>& gradient, double offset, Color color) {
    const auto [r, g, b, a] = color.rgba();
    gradient->add_color_stop_rgba(offset, r, g, b, a);
}

}  // namespace

double TessaronControlCanvas::Point::DistanceTo(const Point& other) const {
    return std::hypot(other.x - x, other.y - y);
}

TessaronControlCanvas::TessaronControlCanvas(Clock& clock) : clock_(clock) {
    // BUTTON1_MOTION_MASK delivers motion only while the primary button is held, which is when
    // mouseDrag has a press to compare with.
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK |
               Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
}

// The pending long-press call refers to this canvas; dropping the handle cancels it.
TessaronControlCanvas::~TessaronControlCanvas() {
    *alive_ = false;
}

void TessaronControlCanvas::handleOpening() {
    if (Opening)
        Opening();
}

void TessaronControlCanvas::handlePaint(const Cairo::RefPtr<Cairo::Context>& g) {
    if (Paint)
        Paint(g);
}

void TessaronControlCanvas::handlePointerDoublePress(Point pos) {
    if (PointerDoublePress)
        PointerDoublePress(pos);
}

bool TessaronControlCanvas::handlePointerDown(Point pos) {
    // True means the PointerDown handler took the press: mouseDown then neither tracks it nor
    // records it.
    return PointerDown && PointerDown(pos);
}

bool TessaronControlCanvas::handlePointerDrag(Point pos) {
    return PointerDrag && PointerDrag(pos);
}

void TessaronControlCanvas::handlePointerLongPress(Point downPos) {
    if (PointerLongPress)
        PointerLongPress(downPos);
}

void TessaronControlCanvas::handlePointerPress(Point upPos) {
    if (PointerPress)
        PointerPress(upPos);
}

bool TessaronControlCanvas::handlePointerUp(Point pos) {
    return PointerUp && PointerUp(pos);
}

void TessaronControlCanvas::handleResized() {
    if (Resized)
        Resized();
}

void TessaronControlCanvas::on_realize() {
    Gtk::DrawingArea::on_realize();
    if (opened_)
        return;  // a control opens once, even when it is realized again after a reparent
    opened_ = true;
    handleOpening();
    // Recorded here so that the first paint at the same size raises no Resized.
    lastSize = Size{static_cast<double>(get_allocated_width()),
                    static_cast<double>(get_allocated_height())};
}

bool TessaronControlCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const std::shared_ptr<bool> alive = alive_;
    // Held while painting, so that the toolkit's code that called this paint still finds
    // the widget when a handler has destroyed the canvas.
    GObject* self = G_OBJECT(g_object_ref(gobj()));
    handlePaint(cr);
    const bool gone = !*alive;
    g_object_unref(self);
    if (gone)
        return true;
    const double width = get_allocated_width();
    const double height = get_allocated_height();
    if (!lastSize || lastSize->width != width || lastSize->height != height) {
        lastSize = Size{width, height};
        handleResized();
    }
    return true;
}

bool TessaronControlCanvas::on_button_press_event(GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY)
        return Gtk::DrawingArea::on_button_press_event(event);
    // The toolkit's own double and triple clicks are not ours: the canvas tells double
    // presses by its own timing.
    if (event->type == GDK_BUTTON_PRESS) {
        const std::shared_ptr<bool> alive = alive_;
        // A callback may have destroyed the canvas, so tracking_ is written only while alive.
        const bool accepted = mouseDown(pointOf(event->x, event->y));
        if (*alive)
            tracking_ = accepted;
    }
    return true;
}

bool TessaronControlCanvas::on_motion_notify_event(GdkEventMotion* event) {
    if (!tracking_)
        return Gtk::DrawingArea::on_motion_notify_event(event);
    mouseDrag(pointOf(event->x, event->y));
    return true;
}

bool TessaronControlCanvas::on_button_release_event(GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY || !tracking_)
        return Gtk::DrawingArea::on_button_release_event(event);
    tracking_ = false;
    mouseUp(pointOf(event->x, event->y));
    return true;
}

bool TessaronControlCanvas::mouseDown(Point pos) {
    const std::shared_ptr<bool> alive = alive_;
    if (handlePointerDown(pos) || !*alive)
        return false;
    // The previous record survives one more press, for mouseUp's double-press check.
    pointerLastData = std::move(pointerData);
    pointerData = PressRecord{clock_.microseconds(), pos, false, std::nullopt, std::nullopt};
    longPress_Position = pos;
    // One long-press call at a time: a call left from an earlier press would otherwise
    // report this press's position before its time.
    longPressCall_ = clock_.callLater(kLongPressMs, [this] { internal_LongPressDelegate(); });
    return true;
}

void TessaronControlCanvas::mouseDrag(Point pos) {
    // Any motion cancels the long press, even one that stays within the drag distance.
    cancelLongPress();
    if (!pointerData)
        return;
    // Example: down at (0, 0), motion to (6, 8) is exactly 10 away and not a drag; (6, 9) is. Once
    // isDrag is set it stays, but later motions within the distance are not reported.
    if (pointerData->downPos.DistanceTo(pos) > kDragDistance) {
        pointerData->isDrag = true;
        handlePointerDrag(pos);
    }
}

void TessaronControlCanvas::mouseUp(Point pos) {
    cancelLongPress();
    const std::shared_ptr<bool> alive = alive_;
    if (handlePointerUp(pos) || !*alive)
        return;
    // Measured from the previous down to this up: a first down at 0 µs and this up at 420000 µs
    // gives 420 ms, a double press, and this press raises no PointerPress.
    if (pointerLastData && pointerData && !pointerData->isDrag &&
        (clock_.microseconds() - pointerLastData->downTime) / 1000.0 < kDoublePressMs) {
        handlePointerDoublePress(pos);
        return;
    }
    if (!pointerData)
        return;
    pointerData->upTime = clock_.microseconds();
    pointerData->upPos = pos;
    // A press needs no drag and under 1000 ms from down to up; a longer hold reports no press.
    if (!pointerData->isDrag && (clock_.microseconds() - pointerData->downTime) / 1000.0 < kPressMs)
        internal_PressDelegate();
}

void TessaronControlCanvas::internal_LongPressDelegate() {
    // Dropped before the callback, so a cancelLongPress run by it finds no call to cancel.
    longPressCall_.reset();
    handlePointerLongPress(longPress_Position);
}

void TessaronControlCanvas::internal_PressDelegate() {
    if (pointerData && pointerData->upPos)
        handlePointerPress(*pointerData->upPos);
}

void TessaronControlCanvas::cancelLongPress() {
    if (longPressCall_) {
        longPressCall_->cancel();
        longPressCall_.reset();
    }
}

Cairo::RefPtr<Cairo::ImageSurface> TessaronControlCanvas::BitmapForCaching(double width,
                                                                           double height, Point,
                                                                           Gtk::Widget* canvas) {
    if (!canvas)
        return {};
    return BitmapForCaching(width, height, canvas->get_scale_factor());
}

Cairo::RefPtr<Cairo::ImageSurface> TessaronControlCanvas::BitmapForCaching(double width,
                                                                           double height,
                                                                           int scale) {
    scale = std::max(1, scale);
    // Written negated so that a NaN width or height, for which every comparison is false, is
    // refused too.
    if (!(width >= 1 && height >= 1 && width < 32768 && height < 32768))
        return {};  // also no number
    const auto w = static_cast<long long>(width);
    const auto h = static_cast<long long>(height);
    // Sizes are truncated first: 100.7 by 50 at scale 2 gives a 200 by 100 pixel surface, and
    // 20000 at scale 2 exceeds 32767 and gives an empty surface.
    if (w < 1 || h < 1 || w * scale > 32767 || h * scale > 32767)
        return {};
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, static_cast<int>(w) * scale,
                                               static_cast<int>(h) * scale);
    // The device scale lets callers draw in points while the surface holds scale times as many
    // pixels.
    cairo_surface_set_device_scale(surface->cobj(), scale, scale);
    return surface;
}

Cairo::RefPtr<Cairo::ImageSurface> TessaronControlCanvas::ColorizeImage(
    const Cairo::RefPtr<Cairo::ImageSurface>& source, Color color) {
    return ui::PictureMask::colorizeByAlpha(source, color);
}

void TessaronControlCanvas::DrawGradient(const Cairo::RefPtr<Cairo::Context>& g, double width,
                                         double height, Color startColor, Color endColor,
                                         bool vertical) {
    // Vertical runs from startColor at the top to endColor at the bottom, otherwise from left to
    // right.
    auto gradient = vertical ? Cairo::LinearGradient::create(0, 0, 0, height)
                             : Cairo::LinearGradient::create(0, 0, width, 0);
    addStop(gradient, 0, startColor);
    addStop(gradient, 1, endColor);
    // Saved and restored so the caller's source and path are left as they were.
    g->save();
    g->set_source(gradient);
    g->rectangle(0, 0, width, height);
    g->fill();
    g->restore();
}

}  // namespace tsd
