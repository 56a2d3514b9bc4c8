#pragma once

#include <functional>
#include <memory>

namespace tsd {

// The microsecond clock and the one-shot timers of the UI thread. `system()` reads the
// monotonic clock and runs its calls on the default main loop; tests hand components a
// clock of their own that they advance by hand, so timing needs no sleeping.
class Clock {
  public:
    // A pending one-shot call. Destroying the handle cancels the call.
    class Call {
      public:
        virtual ~Call() = default;
        // Cancels the call if it has not run yet; harmless afterwards.
        virtual void cancel() = 0;
        virtual bool pending() const = 0;
    };

    virtual ~Clock() = default;
    // A reading in microseconds: always greater than 0 and growing while the program runs.
    virtual double microseconds() const = 0;
    // Runs `fn` once, `delayMs` milliseconds from now, on the UI thread.
    virtual std::unique_ptr<Call> callLater(unsigned delayMs, std::function<void()> fn) = 0;

    // The process's real clock.
    static Clock& system();
};

}  // namespace tsd
