#include "toolkit/ui/PagePanel.h"

namespace tsd::ui {

PagePanel::PagePanel(int count, int width, int height) {
    set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
    set_homogeneous(true);
    for (int i = 0; i < count; ++i) {
        auto panel = std::make_unique<FrameLayout>(width, height);
        // A panel is as large as the stack makes it, down to nothing while it folds.
        panel->setMinimumSize(0, 0);
        add(*panel);
        panel->show();
        panels_.push_back(std::move(panel));
    }
    if (count > 0)
        set_visible_child(*panels_.front());
}

int PagePanel::SelectedPanelIndex() const {
    return selected_;
}

void PagePanel::SelectedPanelIndex(int index) {
    if (index < 0 || index >= PanelCount())
        return;
    const bool changed = index != selected_;
    selected_ = index;
    set_visible_child(*panels_[index]);
    if (changed && PanelChanged)
        PanelChanged();
}

}  // namespace tsd::ui
