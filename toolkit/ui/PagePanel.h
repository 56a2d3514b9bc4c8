#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/ui/FrameLayout.h"

namespace tsd::ui {

// A stack of panels of which one is shown at a time, each a FrameLayout over the whole
// panel whose frames are measured from the panel's top left corner.
class PagePanel : public FrameLayout {
  public:
    // `count` panels designed at `width` x `height`; panel 0 is shown.
    PagePanel(int count, int width, int height);
    ~PagePanel() override;

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    FrameLayout& panel(int index) { return *panels_.at(index); }

    // The shown panel's number; setting a number out of range changes nothing.
    int SelectedPanelIndex() const { return selected_; }
    void SelectedPanelIndex(int index);
    // Raised after the shown panel has changed.
    std::function<void()> PanelChanged;

  protected:
    void on_show() override;
    void show_all_vfunc() override;

  private:
    void showSelectedOnly();

    std::vector<std::unique_ptr<FrameLayout>> panels_;
    int selected_ = 0;
};

}  // namespace tsd::ui
