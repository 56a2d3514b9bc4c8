#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "resources/EmbeddedResources.h"
#include "support/MainLoop.h"
#include "support/Pixels.h"
#include "support/PointerEvents.h"
#include "support/Screenshot.h"
#include "updates/windowAbout.h"

using tsd::windowAbout;
using tsd::test::runLoopUntil;

namespace {
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        result.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return result;
        start = end + 1;
    }
}

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", tz, 1);
    }
    ~ScopedTimeZone() {
        if (old_.empty()) {
            unsetenv("TZ");
        } else {
            setenv("TZ", old_.c_str(), 1);
        }
    }

  private:
    std::string old_;
};
}  // namespace

class windowAboutTest : public testing::Test {
  protected:
    tsd::AppConfig config() {
        tsd::AppConfig c;
        c.openUri = [this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        };
        return c;
    }
    std::vector<std::string> opened;
};

TEST_F(windowAboutTest, ShowsTitleVersionLicencesAndCopyright) {
    windowAbout window(config());
    EXPECT_EQ(window.get_title(), "About TessaronSuite Documentation");
    EXPECT_EQ(window.labelTitle.get_text(), "About TessaronSuite Documentation");

    const auto version = lines(window.labelVersion.get_text());
    ASSERT_EQ(version.size(), 3u);
    EXPECT_EQ(version[0], "Version: 1.0.1");
    EXPECT_EQ(version[1].rfind("Build Date: 2025-03-0", 0), 0u) << version[1];
    EXPECT_EQ(version[2].rfind("Corvane Version: ", 0), 0u);
    EXPECT_GT(version[2].size(), std::string("Corvane Version: ").size());

    // Each licence names its project's own licence text (as published with the release
    // line in use), which carries the copyright notice the licence asks to keep; seven
    // lines and no final line feed.
    EXPECT_EQ(window.Label1.get_text(),
              "Open Source Licenses\n"
              "\n"
              "Bootstrap:\n"
              "    MIT License (https://unpkg.com/bootstrap@5/LICENSE)\n"
              "\n"
              "mark.js:\n"
              "    MIT License (https://unpkg.com/mark.js@8/LICENSE)");

    // The addresses name the release line of the libraries the pages really carry: a line
    // that was never published answers an error page, not the licence.
    const struct {
        const char* file;
        const char* versionMark;  // in the file's header, before its version
        const char* address;      // up to the release line's number
    } shipped[] = {
        {"page/bootstrap.min.css", "Bootstrap  v", "https://unpkg.com/bootstrap@"},
        {"page/mark.es6.js", "mark.js v", "https://unpkg.com/mark.js@"},
    };
    for (const auto& library : shipped) {
        SCOPED_TRACE(library.file);
        const std::string header = tsd::EmbeddedResources::text(library.file).substr(0, 300);
        const auto at = header.find(library.versionMark);
        ASSERT_NE(at, std::string::npos);
        const auto from = at + std::strlen(library.versionMark);
        const auto major = header.substr(from, header.find('.', from) - from);
        EXPECT_NE(window.Label1.get_text().find(library.address + major + "/LICENSE)"),
                  std::string::npos)
            << "release line " << major;
    }

    const auto year = std::to_string(Glib::DateTime::create_now_local().get_year());
    EXPECT_NE(window.labelCopyright.get_text().find("2003-" + year), std::string::npos);

    EXPECT_TRUE(window.Label1.get_selectable());
    EXPECT_FALSE(window.labelVersion.get_selectable());
    EXPECT_FALSE(window.get_resizable());
}

TEST_F(windowAboutTest, TheBuildDateIsTakenInTheLocalTimeZone) {
    // The build moment is 2025-03-09 03:54:00 UTC.
    struct Case {
        const char* tz;
        const char* date;
    } cases[] = {
        {"UTC", "2025-03-09"},        {"Etc/GMT+5", "2025-03-08"},
        {"Etc/GMT+3", "2025-03-09"},  {"Etc/GMT+4", "2025-03-08"},
        {"Asia/Tokyo", "2025-03-09"}, {"America/New_York", "2025-03-08"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        windowAbout window(config());
        EXPECT_EQ(lines(window.labelVersion.get_text())[1], std::string("Build Date: ") + c.date)
            << c.tz;
    }
}

// A picture of any proportions covers the whole area from its top-left corner, cut off on
// the right or at the bottom. The pictures are two-coloured so the part shown can be told:
// red on the left or top half, blue on the other.
TEST(windowAboutCover, APictureCoversTheAreaFromItsTopLeftCorner) {
    struct Case {
        const char* name;
        int w, h;  // the picture
        bool splitAcross;
        int W, H;  // the area
        std::uint32_t bottomRight;
    } cases[] = {
        {"wider area", 10, 20, false, 40, 20, 0xFF0000},  // only the top half shows
        {"taller area", 20, 10, true, 20, 40, 0xFF0000},  // only the left half shows
        {"larger area", 4, 4, true, 40, 40, 0x0000FF},    // grown, whole
        {"smaller area", 100, 100, true, 10, 10, 0x0000FF},
        {"same shape", 155, 60, true, 155, 60, 0x0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, c.w, c.h);
        picture->fill(0xFF0000FF);
        auto other = c.splitAcross
                         ? Gdk::Pixbuf::create_subpixbuf(picture, c.w / 2, 0, c.w - c.w / 2, c.h)
                         : Gdk::Pixbuf::create_subpixbuf(picture, 0, c.h / 2, c.w, c.h - c.h / 2);
        other->fill(0x0000FFFF);
        auto area = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, c.W, c.H);
        windowAbout::drawCovering(Cairo::Context::create(area), picture, c.W, c.H);
        for (int y = 0; y < c.H; ++y) {
            for (int x = 0; x < c.W; ++x) {
                ASSERT_EQ(tsd::test::wordAt(area, x, y) >> 24, 0xFFu) << x << "," << y;
            }
        }
        EXPECT_EQ(tsd::test::wordAt(area, 0, 0) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(tsd::test::wordAt(area, c.W - 1, c.H - 1) & 0xFFFFFF, c.bottomRight);
    }
    auto area = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 4, 4);
    windowAbout::drawCovering(Cairo::Context::create(area), {}, 4, 4);  // no picture: nothing
    EXPECT_EQ(tsd::test::wordAt(area, 2, 2), 0u);
}

// Every text fits its frame as designed: no label is cut short, wrapped further than its
// own lines or drawn past its bottom edge.
TEST_F(windowAboutTest, EveryTextFitsItsFrame) {
    windowAbout window(config());
    window.show();
    ASSERT_TRUE(runLoopUntil([&] { return window.Label1.get_mapped(); }));
    tsd::test::runLoopFor(std::chrono::milliseconds(50));
    tsd::test::screenshot(window, "about");
    for (Gtk::Label* label :
         {&window.labelTitle, &window.labelVersion, &window.labelCopyright, &window.Label1}) {
        const std::string text = label->get_text();
        SCOPED_TRACE(text);
        auto layout = label->get_layout();
        int width = 0, height = 0;
        layout->get_pixel_size(width, height);
        EXPECT_FALSE(layout->is_ellipsized());
        EXPECT_EQ(layout->get_line_count(), static_cast<int>(lines(text).size()));
        EXPECT_LE(width, label->get_allocated_width());
        EXPECT_LE(height, label->get_allocated_height());
    }
}

TEST_F(windowAboutTest, TheLogoIsFramedWithRoundCornersAndLinksToTheToolkitOnce) {
    windowAbout window(config());
    window.show();
    ASSERT_TRUE(runLoopUntil([&] { return window.canvasQVT.get_mapped(); }));
    tsd::test::runLoopFor(std::chrono::milliseconds(100));

    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 496, 272);
    gtk_widget_draw(GTK_WIDGET(window.gobj()), Cairo::Context::create(surface)->cobj());
    const auto blue = [&](int x, int y) { return tsd::test::wordAt(surface, x, y) & 0xFF; };
    // The corner of the 329, 32 frame shows the blue background, its inside the dark logo.
    EXPECT_GT(blue(330, 33), 150);
    EXPECT_LT(blue(334, 62), 100);
    EXPECT_LT(blue(329 + 150, 32 + 30), 100);

    tsd::test::deliverButton(window.canvasQVT, GDK_BUTTON_PRESS, 1, 40, 20);
    EXPECT_EQ(opened, std::vector<std::string>{windowAbout::kToolkitHomePage});
}
