/*
 * Builds each deferred call from a GLib timeout source that carries a heap-held std::function,
 * attached to the default main context. schedule keeps the source's reference in the handle, so
 * the call can still be cancelled. post drops the reference at once, so the call cannot be
 * cancelled.
 */
#include "toolkit/DeferredCall.h"

#include <glib.h>

#include "toolkit/UncaughtError.h"

namespace tsd {

namespace {
GSource* attach(unsigned delayMs, std::function<void()> fn) {
    GSource* source = g_timeout_source_new(delayMs);
    // The function is boxed on the heap because GLib takes a raw pointer. The second lambda
    // deletes the box once GLib releases the callback.
    auto* boxed = new std::function<void()>(std::move(fn));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            // The main loop cannot take an error: it is reported and the loop goes on.
            try {
                (*static_cast<std::function<void()>*>(data))();
            } catch (...) {
                UncaughtError::report("a deferred call");
            }
            // Removing the source after its first run makes the call one-shot.
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);  // default context: thread-safe to attach to
    return source;
}
}  // namespace

void DeferredCall::SourceUnref::operator()(GSource* s) const {
    g_source_unref(s);
}

DeferredCall DeferredCall::schedule(unsigned delayMs, std::function<void()> fn) {
    return DeferredCall(attach(delayMs, std::move(fn)));
}

void DeferredCall::post(unsigned delayMs, std::function<void()> fn) {
    g_source_unref(attach(delayMs, std::move(fn)));
}

// Cancels the call this handle already held before taking the other's source. Merely dropping the
// reference would leave the old timer attached and running.
DeferredCall& DeferredCall::operator=(DeferredCall&& other) noexcept {
    if (this != &other) {
        cancel();
        source_ = std::move(other.source_);
    }
    return *this;
}

DeferredCall::~DeferredCall() {
    cancel();
}

void DeferredCall::cancel() {
    if (source_) {
        g_source_destroy(source_.get());  // harmless when it has already run
        source_.reset();
    }
}

bool DeferredCall::pending() const {
    return source_ && !g_source_is_destroyed(source_.get());
}

}  // namespace tsd
