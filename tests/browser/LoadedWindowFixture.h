#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/DocFixture.h"
#include "browser/windowMain.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace tsd::test {

// The application over temporary folders and a browser window of it on a small
// documentation database, loaded and shown. Addresses handed to the desktop are recorded;
// finished page loads are counted.
class LoadedWindowFixture : public testing::Test {
  protected:
    // Writes `pages` into the data folder as `name` and opens the window on it; the test
    // stops at once when the window does not load.
    void open(const std::string& name, const std::vector<DocRow>& pages) {
        AppConfig config;
        config.bundleIdentifier = "com.tessaron.suitedocs.test";
        config.pagesIdentifier = "com.tessaron.suitedocs.test.pages";
        config.applicationData = data.path();
        config.temporary = temporary.path();
        config.openUri = [this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        };
        app = App::create(config, Gio::APPLICATION_NON_UNIQUE);
        writeDocDatabase(data / name, pages);
        window = std::make_unique<windowMain>(data / name);
        window->show();
        ASSERT_TRUE(runLoopUntil([this] { return window->isLoaded(); }));
        ASSERT_FALSE(window->pageFile().empty());
        window->viewer.signalDocumentComplete().connect([this](const std::string&) { ++loads; });
    }
    void TearDown() override {
        if (window)
            window->hide();
        window.reset();
    }

    // The category tree's row showing `text`; -1 when none does.
    std::int64_t row(const std::string& text) {
        auto& tree = window->listCategories;
        for (std::int64_t i = 0; i <= tree.LastRowIndex(); ++i) {
            if (tree.CellTextAt(i) == text)
                return i;
        }
        return -1;
    }
    std::string run(const std::string& script) {
        return window->viewer.executeJavaScriptSync(script).value_or("<failed>");
    }

    TempDir data;
    TempDir temporary;
    Glib::RefPtr<App> app;
    std::unique_ptr<windowMain> window;
    std::vector<std::string> opened;
    int loads = 0;
};

}  // namespace tsd::test
