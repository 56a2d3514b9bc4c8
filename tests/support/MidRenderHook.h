#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "components/TessaronSVG.h"

namespace tsd::test {

// Runs `action` inside TessaronSVG::Render while it waits for the page's answer to the
// first SVG holding `mark`: that is when whoever asked for the picture runs the main loop
// and may find itself gone afterwards. The renderer's page is taught to show the mark in
// its title as it starts drawing such an SVG; the title reaches the program before the
// picture does, so the action surely runs during the wait.
//
// The page forgets what it was taught whenever it loads again: make the hook while the
// renderer is not ready, before whoever renders asks to be called once it is, and it
// teaches the loaded page ahead of them. It counts every render of an SVG holding the mark
// from then on.
class MidRenderHook {
  public:
    MidRenderHook(std::string mark, std::function<void()> action)
        : mark_(std::move(mark)), action_(std::move(action)) {
        TessaronSVG::Initialize([this] { teachPage(); });
    }
    ~MidRenderHook() {
        if (view_)
            g_signal_handler_disconnect(view_, handler_);
    }
    MidRenderHook(const MidRenderHook&) = delete;
    MidRenderHook& operator=(const MidRenderHook&) = delete;

    bool fired() const { return fired_; }
    // The renders of an SVG holding the mark the page has started.
    int renders() const { return renders_; }

  private:
    void teachPage() {
        view_ = TessaronSVG::webView();
        handler_ =
            g_signal_connect(view_, "notify::title", G_CALLBACK(&MidRenderHook::onTitle), this);
        // The SVG reaches the page through innerHTML; the mark is made of letters only. The
        // title changes at each render, numbered, so that each is told.
        std::string script = R"({
            let renders = 0;
            let owner = HTMLElement.prototype;
            while (!Object.getOwnPropertyDescriptor(owner, "innerHTML"))
                owner = Object.getPrototypeOf(owner);
            const own = Object.getOwnPropertyDescriptor(owner, "innerHTML");
            Object.defineProperty(owner, "innerHTML", {
                configurable: true,
                get() { return own.get.call(this); },
                set(value) {
                    if (String(value).includes("MARK")) document.title = "MARK " + ++renders;
                    own.set.call(this, value);
                },
            });
        })";
        for (std::size_t at = 0; (at = script.find("MARK", at)) != std::string::npos;
             at += mark_.size())
            script.replace(at, 4, mark_);
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }

    static void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* self = static_cast<MidRenderHook*>(data);
        const char* title = webkit_web_view_get_title(view);
        if (!title || std::string(title).rfind(self->mark_ + " ", 0) != 0)
            return;
        ++self->renders_;
        if (std::exchange(self->fired_, true))
            return;
        self->action_();
    }

    std::string mark_;
    std::function<void()> action_;
    WebKitWebView* view_ = nullptr;
    gulong handler_ = 0;
    bool fired_ = false;
    int renders_ = 0;
};

}  // namespace tsd::test
