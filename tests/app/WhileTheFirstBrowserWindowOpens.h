#pragma once

#include <glib-object.h>
#include <gtkmm/widget.h>

#include <functional>
#include <utility>

#include "browser/windowMain.h"

namespace tsd::test {

// Runs `then` once, while the first browser window opened from now on is being shown:
// within a launch, where the nested main loop of the window's icon renders hands the
// catalogue window whatever input arrives meanwhile.
class WhileTheFirstBrowserWindowOpens {
  public:
    explicit WhileTheFirstBrowserWindowOpens(std::function<void()> then)
        : then_(std::move(then)), signal_(g_signal_lookup("show", GTK_TYPE_WIDGET)) {
        hook_ = g_signal_add_emission_hook(signal_, 0, &WhileTheFirstBrowserWindowOpens::shown,
                                           this, nullptr);
    }
    ~WhileTheFirstBrowserWindowOpens() {
        if (hook_)
            g_signal_remove_emission_hook(signal_, hook_);
    }
    bool ran() const { return ran_; }

  private:
    static gboolean shown(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        auto* self = static_cast<WhileTheFirstBrowserWindowOpens*>(data);
        // Windows shown by `then_` itself come here too, before the hook is gone.
        if (self->ran_ ||
            !dynamic_cast<windowMain*>(Glib::wrap(GTK_WIDGET(g_value_get_object(&values[0]))))) {
            return TRUE;
        }
        self->ran_ = true;
        self->then_();
        self->hook_ = 0;  // answering FALSE removes it
        return FALSE;
    }

    std::function<void()> then_;
    guint signal_;
    gulong hook_ = 0;
    bool ran_ = false;
};

}  // namespace tsd::test
