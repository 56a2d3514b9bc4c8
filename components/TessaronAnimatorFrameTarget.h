#pragma once

#include <memory>
#include <string>

#include "components/TessaronAnimatorTarget.h"

namespace Gtk {
class Widget;
}

namespace tsd {

// A control placed by a ui::FrameLayout as the target of an animation wrapper: its
// position and size are its frame in that layout, so a resize reaches any size down to
// nothing, whatever size the control would like. The target notices when the control is
// destroyed and then touches it no more; a control outside a FrameLayout is left alone.
class TessaronAnimatorFrameTarget : public TessaronAnimatorTarget {
  public:
    static std::shared_ptr<TessaronAnimatorFrameTarget> create(Gtk::Widget& widget);
    ~TessaronAnimatorFrameTarget() override;
    TessaronAnimatorFrameTarget(const TessaronAnimatorFrameTarget&) = delete;
    TessaronAnimatorFrameTarget& operator=(const TessaronAnimatorFrameTarget&) = delete;

    std::string Name() const override;
    bool IsAlive() const override;
    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    void setLeft(int value) override;
    void setTop(int value) override;
    void setWidth(int value) override;
    void setHeight(int value) override;

  private:
    explicit TessaronAnimatorFrameTarget(Gtk::Widget& widget);
    static void* widgetGone(void* data);
    enum class Edge { Left, Top, Width, Height };
    int get(Edge edge) const;
    void set(Edge edge, int value);

    Gtk::Widget* widget_;  // null once the widget has been destroyed
};

}  // namespace tsd
