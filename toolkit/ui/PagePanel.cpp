#include "toolkit/ui/PagePanel.h"

namespace tsd::ui {

PagePanel::PagePanel(int count, int width, int height) : FrameLayout(width, height) {
    // The panel is as large as its frame makes it, down to nothing while it folds.
    setMinimumSize(0, 0);
    for (int i = 0; i < count; ++i) {
        auto panel = std::make_unique<FrameLayout>(width, height);
        panel->setMinimumSize(0, 0);
        put(*panel, 0, 0, width, height, LockAll);
        panels_.push_back(std::move(panel));
    }
}

PagePanel::~PagePanel() {
    // The panels go before the layout that holds them.
    for (auto& panel : panels_)
        remove(*panel);
}

// Showing everything (the window's show_all) leaves only the selected panel shown.
void PagePanel::showSelectedOnly() {
    for (int i = 0; i < PanelCount(); ++i)
        panels_[i]->set_visible(i == selected_);
}

void PagePanel::on_show() {
    FrameLayout::on_show();
    showSelectedOnly();
}

void PagePanel::show_all_vfunc() {
    FrameLayout::show_all_vfunc();
    showSelectedOnly();
}

void PagePanel::SelectedPanelIndex(int index) {
    if (index < 0 || index >= PanelCount())
        return;
    const bool changed = index != selected_;
    selected_ = index;
    for (int i = 0; i < PanelCount(); ++i) {
        if (i != index)
            panels_[i]->hide();
    }
    FrameLayout& shown = *panels_[index];
    shown.show();
    // Placed at once over the whole panel.
    setFrame(shown, 0, 0, currentWidth(), currentHeight());
    if (changed && PanelChanged)
        PanelChanged();
}

}  // namespace tsd::ui
