#pragma once

#include <functional>
#include <memory>

namespace tsd::ui {

// The desktop's light or dark preference, asked once and then kept current by the
// desktop's change notices (the portal's SettingChanged signal, GNOME's settings), so that
// painters can ask at every paint without a bus call. Lives on the UI thread; Changed runs
// there. Nothing reaches the watch once it is destroyed.
class DarkModeWatch {
  public:
    // Asks the desktop now: a blocking bus call of up to 300 ms, so not from a paint.
    DarkModeWatch();
    ~DarkModeWatch();
    DarkModeWatch(const DarkModeWatch&) = delete;
    DarkModeWatch& operator=(const DarkModeWatch&) = delete;

    // Whether the desktop asks for dark colours (no preference counts as light).
    bool isDark() const;

    // Runs after the desktop's preference has changed.
    std::function<void()> Changed;

    // What the desktop's notices reach; opaque outside the watch.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tsd::ui
