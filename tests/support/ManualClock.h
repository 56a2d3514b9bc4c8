#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/Clock.h"

namespace tsd::test {

// A clock that moves only when the test advances it. Calls fire in the order of their due
// times, each with the clock standing at its due time.
class ManualClock : public Clock {
  public:
    double microseconds() const override { return now_; }

    std::unique_ptr<Call> callLater(unsigned delayMs, std::function<void()> fn) override {
        auto entry = std::make_shared<Entry>();
        entry->due = now_ + delayMs * 1000.0;
        entry->order = nextOrder_++;
        entry->fn = std::move(fn);
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    // Moves the clock forward, firing every call that falls due on the way.
    void advanceMs(double ms) { advanceTo(now_ + ms * 1000.0); }

    void advanceTo(double target) {
        for (;;) {
            std::erase_if(entries_, [](const auto& e) { return !e->fn; });
            auto next = std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
            if (next == entries_.end() || (*next)->due > target)
                break;
            auto entry = *next;
            now_ = std::max(now_, entry->due);
            auto fn = std::move(entry->fn);
            entry->fn = nullptr;
            fn();
        }
        now_ = std::max(now_, target);
    }

    // Moves the clock forward without running anything, as a main loop busy elsewhere would;
    // calls that fell due run at the next advance.
    void stallMs(double ms) { now_ += ms * 1000.0; }

    std::size_t pendingCalls() const {
        return std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !!e->fn; });
    }

  private:
    struct Entry {
        double due = 0;
        unsigned long order = 0;
        std::function<void()> fn;
    };
    class Handle : public Call {
      public:
        explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        ~Handle() override { cancel(); }
        void cancel() override { entry_->fn = nullptr; }
        bool pending() const override { return !!entry_->fn; }

      private:
        std::shared_ptr<Entry> entry_;
    };

    double now_ = 1'000'000.0;  // readings are always above 0
    unsigned long nextOrder_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace tsd::test
