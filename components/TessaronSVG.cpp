#include "components/TessaronSVG.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <glib.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "resources/EmbeddedResources.h"
#include "toolkit/FileSystem.h"
#include "toolkit/JSONItem.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/UserFolders.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd {

namespace {
constexpr const char* kBaseFileName = "tessaronsvg.html";
constexpr int kMaxAttempts = 2;
}  // namespace

// The class-wide state.
struct TessaronSVG::Shared {
    std::unique_ptr<TessaronSVG> instance;
    bool mIsInitialized = false;
    double initTime = 0;
    std::vector<InitializedCallback> onInitialized;
};

TessaronSVG::Shared& TessaronSVG::shared() {
    static Shared state;
    return state;
}

bool TessaronSVG::IsInitialized() {
    return shared().mIsInitialized;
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
    } else if (!s.mIsInitialized) {
        if (callback)
            s.onInitialized.push_back(std::move(callback));
    } else if (callback) {
        callback();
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
    renderer->signalDocumentComplete().connect(
        sigc::mem_fun(*this, &TessaronSVG::onDocumentComplete));

    // The page is loaded from text; the base file only gives it an address. It is made
    // without following a link that someone may have planted in the shared folder, and a
    // file that cannot be made so does not stop the renderer.
    const std::filesystem::path folder = UserFolders::temporary();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path baseFile = folder / kBaseFileName;
    FileSystem::ensureEmptyFile(baseFile);
    renderer->loadHtml(EmbeddedResources::text("svg/tessaronsvg.html"), baseFile);
}

TessaronSVG::~TessaronSVG() {
    if (window && renderer)
        window->remove();
    renderer.reset();
    window.reset();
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
        if (!callback)
            continue;
        try {
            callback();
        } catch (...) {
        }
    }
}

TessaronSVG::Picture TessaronSVG::Render(const std::string& svg, long long width,
                                         long long height) {
    createInstance();
    if (!IsInitialized())
        return {};
    if (svg.empty() || width <= 0 || height <= 0)
        return {};
    return shared().instance->renderSVG(GenerateUUID(50), svg, width, height);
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
                                            long long width, long long height) {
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

    // The page keeps each render's promise under its identifier until its answer has been
    // read, so the answer comes once the picture has really been drawn.
    const std::string script = EmbeddedResources::text("svg/renderSVG.js") +
                               "var options = " + json + ";" +
                               "if (!window.images) window.images = {};"
                               "if (window.images.hasOwnProperty(options.id) == false) {"
                               "    window.images[options.id] = renderSVG(options.id, "
                               "      options.svg, "
                               "      options.width, "
                               "      options.height, "
                               "      options.scale);"
                               "}"
                               "try {"
                               "    return await window.images[options.id];"
                               "} catch (error) {"
                               "    return undefined;"
                               "} finally {"
                               "    delete window.images[options.id];"
                               "}";

    auto entry = attempts.find(id);
    if (entry == attempts.end()) {
        attempts[id] = 1;
    } else if (entry->second < kMaxAttempts) {
        ++entry->second;
    } else {
        attempts.erase(entry);
        return {};
    }

    const std::string answer = renderer->callAsyncFunctionSync(script).value_or("");
    if (answer.empty() || answer == "undefined")
        return renderSVG(id, svg, width, height);
    Picture picture = PictureFromAnswer(answer);
    attempts.erase(id);
    return picture;
}

TessaronSVG::Picture TessaronSVG::PictureFromAnswer(const std::string& answer) {
    if (answer.empty() || answer == "undefined")
        return {};
    if (answer.substr(0, answer.find(':')) != "data") {
        throw RuntimeException("An unexpected value has been returned for TessaronSVG.Render.");
    }
    const std::string base64 = answer.substr(answer.rfind(',') + 1);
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
