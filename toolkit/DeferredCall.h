#pragma once

#include <functional>
#include <memory>

typedef struct _GSource GSource;

namespace tsd {

// A one-shot call on the UI thread's main loop after a delay in milliseconds. Any thread
// may schedule one; the call runs on the thread that runs the default main context.
// The function (and whatever it captured) is held until the call has run or is cancelled.
// An error the function raises is reported on stderr (UncaughtError) and goes no further.
class DeferredCall {
  public:
    DeferredCall() = default;
    // Schedules `fn`; the returned handle cancels it when destroyed or reset.
    static DeferredCall schedule(unsigned delayMs, std::function<void()> fn);
    // Schedules `fn` with no handle: it always runs.
    static void post(unsigned delayMs, std::function<void()> fn);

    DeferredCall(DeferredCall&&) noexcept = default;
    DeferredCall& operator=(DeferredCall&& other) noexcept;
    ~DeferredCall();

    // Cancels the call if it has not run yet. UI thread only.
    void cancel();
    bool pending() const;

  private:
    struct SourceUnref {
        void operator()(GSource* s) const;
    };
    explicit DeferredCall(GSource* source) : source_(source) {}
    std::unique_ptr<GSource, SourceUnref> source_;
};

}  // namespace tsd
