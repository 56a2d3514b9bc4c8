#pragma once

#include <memory>
#include <string>

#include "components/TessaronAnimatorTarget.h"

namespace Gtk {
class Widget;
}

namespace tsd {

// A widget placed in a Gtk::Fixed as the target of an animation wrapper: its position is its
// place in the Fixed, its size its size request (its allocation while it requests none).
// The target notices when the widget is destroyed and then touches it no more.
class TessaronAnimatorWidgetTarget : public TessaronAnimatorTarget {
  public:
    static std::shared_ptr<TessaronAnimatorWidgetTarget> create(Gtk::Widget& widget);
    ~TessaronAnimatorWidgetTarget() override;
    TessaronAnimatorWidgetTarget(const TessaronAnimatorWidgetTarget&) = delete;
    TessaronAnimatorWidgetTarget& operator=(const TessaronAnimatorWidgetTarget&) = delete;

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
    explicit TessaronAnimatorWidgetTarget(Gtk::Widget& widget);
    static void* widgetGone(void* data);
    int position(bool horizontal) const;
    int size(bool horizontal) const;
    void moveTo(int left, int top);
    void resize(bool horizontal, int value);

    Gtk::Widget* widget_;  // null once the widget has been destroyed
};

}  // namespace tsd
