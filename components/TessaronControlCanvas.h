#pragma once

#include <gtkmm/drawingarea.h>

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/Clock.h"
#include "toolkit/Color.h"

namespace tsd {

// Base of the self-drawn controls that want gestures instead of raw mouse events. It takes
// over the primary button's press, motion and release and turns them into a press, a double
// press, a long press (1000 ms), a drag (more than 10 points) and plain down/up
// notifications; it raises Opening when realized and detects its own resizes while painting.
//
// Each event has at most one handler; an event without a handler is not raised, and a
// Boolean event without one counts as false. A subclass handles an event by overriding the
// matching protected `handle...` method, whose default raises the public event; an
// overriding subclass consumes the event, so a window placing it no longer sees it.
class TessaronControlCanvas : public Gtk::DrawingArea {
  public:
    struct Point {
        double x = 0;
        double y = 0;
        double DistanceTo(const Point& other) const;
        bool operator==(const Point&) const = default;
    };
    struct Size {
        double width = 0;
        double height = 0;
    };

    // `clock` gives the microsecond readings and runs the long-press call; it must outlive
    // the canvas.
    explicit TessaronControlCanvas(Clock& clock = Clock::system());
    ~TessaronControlCanvas() override;

    TessaronControlCanvas(const TessaronControlCanvas&) = delete;
    TessaronControlCanvas& operator=(const TessaronControlCanvas&) = delete;

    // Events, in declaration order.
    std::function<void()> Opening;
    std::function<void(const Cairo::RefPtr<Cairo::Context>& g)> Paint;
    std::function<void(Point pos)> PointerDoublePress;
    // True stops all gesture handling of this press.
    std::function<bool(Point pos)> PointerDown;
    // The answer is not used.
    std::function<bool(Point pos)> PointerDrag;
    std::function<void(Point downPos)> PointerLongPress;
    std::function<void(Point upPos)> PointerPress;
    // True stops the release handling (no press, no double press).
    std::function<bool(Point pos)> PointerUp;
    std::function<void()> Resized;

    // A surface for drawing at `width` x `height` points at the scale factor of the canvas's
    // window; none without a canvas or for a size below one point. The position plays no
    // part.
    static Cairo::RefPtr<Cairo::ImageSurface> BitmapForCaching(double width, double height,
                                                               Point position, Gtk::Widget* canvas);
    // The same at `scale` pixels per point: each point size taken toward zero to a whole
    // number; none for a size below one point or beyond what a surface can hold.
    static Cairo::RefPtr<Cairo::ImageSurface> BitmapForCaching(double width, double height,
                                                               int scale);
    // The source's shape in one colour, keeping the source's transparency
    // (PictureMask::colorizeByAlpha); none without a source.
    static Cairo::RefPtr<Cairo::ImageSurface> ColorizeImage(
        const Cairo::RefPtr<Cairo::ImageSurface>& source, Color color);
    // Fills (0, 0, width, height) of `g` with a linear gradient from `startColor` (top or
    // left) to `endColor` (bottom or right), leaving the context's state as it was. A cairo
    // context does not know its size, so the caller gives it.
    static void DrawGradient(const Cairo::RefPtr<Cairo::Context>& g, double width, double height,
                             Color startColor, Color endColor, bool vertical);

  protected:
    virtual void handleOpening();
    virtual void handlePaint(const Cairo::RefPtr<Cairo::Context>& g);
    virtual void handlePointerDoublePress(Point pos);
    virtual bool handlePointerDown(Point pos);
    virtual bool handlePointerDrag(Point pos);
    virtual void handlePointerLongPress(Point downPos);
    virtual void handlePointerPress(Point upPos);
    virtual bool handlePointerUp(Point pos);
    virtual void handleResized();

    // The toolkit notifications the canvas takes over. Every other notification of the
    // drawing area passes through to subclasses unchanged. A subclass overriding one of
    // these must call the canvas's version.
    void on_realize() override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_motion_notify_event(GdkEventMotion* event) override;
    bool on_button_release_event(GdkEventButton* event) override;

  private:
    struct PressRecord {
        double downTime = 0;
        Point downPos;
        bool isDrag = false;
        std::optional<double> upTime;
        std::optional<Point> upPos;
    };

    bool mouseDown(Point pos);
    void mouseDrag(Point pos);
    void mouseUp(Point pos);
    void internal_LongPressDelegate();
    void internal_PressDelegate();
    void cancelLongPress();

    Clock& clock_;
    std::optional<Size> lastSize;
    Point longPress_Position;
    std::optional<PressRecord> pointerData;
    std::optional<PressRecord> pointerLastData;
    std::unique_ptr<Clock::Call> longPressCall_;
    bool opened_ = false;
    bool tracking_ = false;  // the toolkit delivers drag and release of an accepted press
    // False once the canvas is gone. A handler may destroy the canvas, also from a main
    // loop that it runs while painting (an icon render waits so); the caller then touches
    // nothing more.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tsd
