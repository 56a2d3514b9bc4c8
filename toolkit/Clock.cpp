/*
 * Provides the process's real Clock. SystemClock reads GLib's monotonic time and turns callLater
 * into a DeferredCall on the default main context. SystemCall wraps that DeferredCall, so cancel
 * and pending pass straight to it.
 */
#include "toolkit/Clock.h"

#include <glib.h>

#include "toolkit/DeferredCall.h"

namespace tsd {

namespace {

class SystemCall : public Clock::Call {
  public:
    explicit SystemCall(DeferredCall call) : call_(std::move(call)) {}
    void cancel() override { call_.cancel(); }
    bool pending() const override { return call_.pending(); }

  private:
    DeferredCall call_;
};

class SystemClock : public Clock {
  public:
    double microseconds() const override {
        // The monotonic clock counts from boot; the offset keeps every reading above 0.
        return static_cast<double>(g_get_monotonic_time()) + 1.0;
    }
    std::unique_ptr<Call> callLater(unsigned delayMs, std::function<void()> fn) override {
        // The handle owns the DeferredCall, so dropping the handle cancels a timer that has not
        // run yet.
        return std::make_unique<SystemCall>(DeferredCall::schedule(delayMs, std::move(fn)));
    }
};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;  // stateless
    return clock;
}

}  // namespace tsd
