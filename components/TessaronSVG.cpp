#include "components/TessaronSVG.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <glib.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <utility>

#include "resources/EmbeddedResources.h"
#include "toolkit/FileSystem.h"
#include "toolkit/JSONItem.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/UncaughtError.h"
#include "toolkit/UserFolders.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd {

namespace {
constexpr const char* kBaseFileName = "tessaronsvg.html";
constexpr int kMaxAttempts = 2;
constexpr unsigned kMaxReloadDelayMs = 5000;

void runReported(const std::function<void()>& callback, const char* where) {
    try {
        callback();
    } catch (...) {
        UncaughtError::report(where);
    }
}
}  // namespace

// The class-wide state.
struct TessaronSVG::Shared {
    std::unique_ptr<TessaronSVG> instance;
    bool mIsInitialized = false;
    double initTime = 0;
    std::vector<InitializedCallback> onInitialized;
    std::map<std::uint64_t, std::function<void()>> readyListeners_;
    std::uint64_t lastListenerId_ = 0;
};

TessaronSVG::Shared& TessaronSVG::shared() {
    static Shared state;
    return state;
}

bool TessaronSVG::IsInitialized() {
    return shared().mIsInitialized;
}

// Loaded, and not waiting for an answer that is overdue.
bool TessaronSVG::ready() {
    return shared().mIsInitialized && shared().instance && shared().instance->answering_;
}

WebKitWebView* TessaronSVG::webView() {
    return shared().instance ? shared().instance->renderer->webView() : nullptr;
}

TessaronSVG::ReadyListener TessaronSVG::WhenReady(std::function<void()> listener) {
    Shared& s = shared();
    const std::uint64_t id = ++s.lastListenerId_;
    s.readyListeners_.emplace(id, std::move(listener));
    return ReadyListener(id);
}

TessaronSVG::ReadyListener::ReadyListener(ReadyListener&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

TessaronSVG::ReadyListener& TessaronSVG::ReadyListener::operator=(ReadyListener&& other) noexcept {
    if (this != &other) {
        disconnect();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

TessaronSVG::ReadyListener::~ReadyListener() {
    disconnect();
}

void TessaronSVG::ReadyListener::disconnect() {
    if (id_ != 0)
        shared().readyListeners_.erase(std::exchange(id_, 0));
}

void TessaronSVG::createInstance() {
    if (!shared().instance)
        shared().instance.reset(new TessaronSVG());
}

void TessaronSVG::Initialize(InitializedCallback callback) {
    Shared& s = shared();
    if (!s.mIsInitialized && s.initTime == 0) {
        s.initTime = static_cast<double>(g_get_monotonic_time()) + 1;
        if (callback)
            s.onInitialized.push_back(std::move(callback));
        createInstance();
    } else if (!ready()) {
        if (callback)
            s.onInitialized.push_back(std::move(callback));
    } else if (callback) {
        runReported(callback, "a renderer callback");
    }
}

TessaronSVG::TessaronSVG() {
    window = std::make_unique<Gtk::Window>(Gtk::WINDOW_TOPLEVEL);
    window->set_decorated(false);
    window->set_default_size(100, 100);
    window->move(getDisplayMinimum() - 1, 0);
    SetToolWindow(*window);

    renderer = std::make_unique<ui::HtmlViewer>();
    renderer->widget().set_sensitive(true);
    renderer->widget().set_size_request(100, 100);
    window->add(renderer->widget());
    window->set_visible(false);
    g_signal_connect(
        renderer->webView(), "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
            static_cast<TessaronSVG*>(self)->onWebProcessTerminated();
        }),
        this);

    // The page is loaded from text; the base file only gives it an address. It is made
    // without following a link that someone may have planted in the shared folder, and a
    // file that cannot be made so does not stop the renderer.
    const std::filesystem::path folder = UserFolders::temporary();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    baseFile_ = folder / kBaseFileName;
    FileSystem::ensureEmptyFile(baseFile_);
    loadPage();
}

TessaronSVG::~TessaronSVG() {
    reloadCall_.cancel();
    giveUpCall_.cancel();
    if (renderer)
        g_signal_handlers_disconnect_by_data(renderer->webView(), this);
    if (window && renderer)
        window->remove();
    renderer.reset();
    window.reset();
}

void TessaronSVG::loadPage() {
    renderer->signalDocumentComplete().clear();
    renderer->signalDocumentComplete().connect(
        sigc::mem_fun(*this, &TessaronSVG::onDocumentComplete));
    renderer->loadHtml(EmbeddedResources::text("svg/tessaronsvg.html"), baseFile_);
}

// Every picture of the page is lost with its process. Renders answer none, and callers
// queue, until the page has loaded again.
void TessaronSVG::onWebProcessTerminated() {
    giveUpCall_.cancel();
    shared().mIsInitialized = false;
    answering_ = true;
    ++pageGeneration_;
    attempts.clear();
    reloadCall_ = DeferredCall::schedule(reloadDelayMs_, [this] { loadPage(); });
    reloadDelayMs_ = std::clamp(reloadDelayMs_ * 2, 100u, kMaxReloadDelayMs);
}

// Asks the page for a trivial answer: it comes once the page is free again.
void TessaronSVG::awaitAnswer() {
    const std::uint64_t generation = pageGeneration_;
    renderer->evaluateJavaScript("true",
                                 [this, generation](const std::optional<std::string>& value) {
                                     // No value: the page did not answer but went away, which its
                                     // own event reports.
                                     if (!value || generation != pageGeneration_ || answering_)
                                         return;
                                     giveUpCall_.cancel();
                                     answering_ = true;
                                     invokeDelegates();
                                 });
    giveUpCall_ = DeferredCall::schedule(kHungPageLimitMs, [this, generation] {
        if (generation == pageGeneration_ && !answering_)
            webkit_web_view_terminate_web_process(renderer->webView());
    });
}

int TessaronSVG::getDisplayMinimum() {
    int minimum = 0;
    if (auto display = Gdk::Display::get_default()) {
        for (int i = 0; i < display->get_n_monitors(); ++i) {
            Gdk::Rectangle area;
            display->get_monitor(i)->get_geometry(area);
            minimum = std::min(minimum, area.get_x());
        }
    }
    return minimum;
}

void TessaronSVG::SetToolWindow(Gtk::Window&) {}

void TessaronSVG::onDocumentComplete(const std::string&) {
    renderer->executeJavaScript("  executeInCorvane('ready');");
    renderer->signalDocumentComplete().clear();
    shared().mIsInitialized = true;
    invokeDelegates();
}

void TessaronSVG::invokeDelegates() {
    // Nothing is queued once the renderer is ready, so the queue can be taken whole. A
    // callback that fails does not keep the ones after it from running.
    std::vector<InitializedCallback> callbacks = std::move(shared().onInitialized);
    shared().onInitialized.clear();
    for (auto& callback : callbacks) {
        if (callback)
            runReported(callback, "a renderer callback");
    }
    // A listener may add or remove listeners: each is looked up again before it runs.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, listener] : shared().readyListeners_)
        ids.push_back(id);
    for (const std::uint64_t id : ids) {
        if (!ready())
            return;  // lost again meanwhile: the next readiness calls the rest
        const auto found = shared().readyListeners_.find(id);
        if (found == shared().readyListeners_.end())
            continue;
        const std::function<void()> listener = found->second;
        runReported(listener, "a renderer listener");
    }
}

TessaronSVG::Picture TessaronSVG::Render(const std::string& svg, long long width,
                                         long long height) {
    createInstance();
    if (!IsInitialized())
        return {};
    if (svg.empty() || width <= 0 || height <= 0)
        return {};
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxArea)
        return {};
    if (!ready())
        return {};  // an earlier render is still unanswered: the page is busy or hung
    return shared().instance->renderSVG(GenerateUUID(50), svg, width, height,
                                        std::chrono::steady_clock::now() + kRenderBudget);
}

std::string TessaronSVG::GenerateUUID(int length) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(1, kLetters.size());
    std::string id;
    for (int i = 0; i < length; ++i)
        id += kLetters[pick(random) - 1];
    return id;
}

TessaronSVG::Picture TessaronSVG::renderSVG(const std::string& id, const std::string& svg,
                                            long long width, long long height,
                                            std::chrono::steady_clock::time_point deadline) {
    if (!IsInitialized())
        return {};

    JSONItem options;
    options["id"] = id;
    options["svg"] = svg;
    options["width"] = width;
    options["height"] = height;
    options["scale"] = window->get_scale_factor();
    // The SVG reaches the page only as a JSON string; text that is not UTF-8 is replaced
    // rather than refused.
    const std::string json = options.dump(-1, ' ', false, JSONItem::error_handler_t::replace);
    const std::string script =
        "const options = " + json + ";\n" + EmbeddedResources::text("svg/renderSVG.js");

    auto entry = attempts.find(id);
    if (entry == attempts.end()) {
        attempts[id] = 1;
    } else if (entry->second < kMaxAttempts) {
        ++entry->second;
    } else {
        attempts.erase(entry);
        return {};
    }

    const auto started = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - started);
    const std::optional<std::string> answer =
        left.count() > 0 ? renderer->callAsyncFunctionSync(script, left) : std::nullopt;
    const bool outOfTime =
        !answer && (left.count() <= 0 || std::chrono::steady_clock::now() - started >= left);
    if (!IsInitialized()) {
        return {};  // the web process went away while we waited
    }
    if (outOfTime) {
        // No answer in time: the page is not asked again until it has answered.
        attempts.erase(id);
        answering_ = false;
        awaitAnswer();
        return {};
    }
    if (!answer || answer->empty() || *answer == "undefined")
        return renderSVG(id, svg, width, height, deadline);
    Picture picture = PictureFromAnswer(*answer);
    attempts.erase(id);
    reloadDelayMs_ = 0;
    return picture;
}

TessaronSVG::Picture TessaronSVG::PictureFromAnswer(const std::string& answer) {
    if (answer.empty() || answer == "undefined")
        return {};
    if (answer.substr(0, answer.find(':')) != "data") {
        throw RuntimeException("An unexpected value has been returned for TessaronSVG.Render.");
    }
    const std::string base64 = answer.substr(answer.rfind(',') + 1);
    // A canvas too large for the page is drawn as "data:,": no picture.
    if (base64.empty())
        return {};
    gsize size = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(base64.c_str(), &size),
                                                     g_free);
    struct Reader {
        const guchar* data;
        gsize left;
    } reader{bytes.get(), size};
    auto read = [&reader](unsigned char* out, unsigned int length) {
        if (length > reader.left)
            return CAIRO_STATUS_READ_ERROR;
        std::copy_n(reader.data, length, out);
        reader.data += length;
        reader.left -= length;
        return CAIRO_STATUS_SUCCESS;
    };
    try {
        return Cairo::ImageSurface::create_from_png_stream(read);
    } catch (const std::exception& e) {
        throw RuntimeException(std::string("The rendered picture could not be read: ") + e.what());
    }
}

}  // namespace tsd
