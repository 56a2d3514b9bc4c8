#pragma once

#include <gdkmm/pixbuf.h>
#include <glibmm/datetime.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <string>

#include "app/AppConfig.h"
#include "toolkit/ui/FrameLayout.h"

namespace tsd {

// The About box: product title, version and build date, the GUI toolkit's release, the
// licences of the page libraries and the copyright notice over a painted background, with
// the toolkit's logo linking to its home page. Fixed size; its opener shows it modally.
class windowAbout : public Gtk::Window {
  public:
    // `config` gives the desktop's URL opener for the logo's link.
    explicit windowAbout(const AppConfig& config);

    // The GUI toolkit's home page, opened by a click on its logo.
    static constexpr const char* kToolkitHomePage = "https://www.gtk.org";

    // Draws the whole `picture` from the top-left corner at the scale that makes it cover
    // a W x H area: the larger of W / w and H / h, a ratio of exactly 0 counting as 1.
    // What overflows on the right or at the bottom is cut off. Nothing without a picture.
    static void drawCovering(const Cairo::RefPtr<Cairo::Context>& cr,
                             const Glib::RefPtr<Gdk::Pixbuf>& picture, double W, double H);
    // The version text: version, build date (local time) and toolkit release.
    static std::string versionText(const Glib::DateTime& buildDate);
    static std::string copyrightText(int year);
    static const char* licencesText();

    Gtk::Label labelTitle;
    Gtk::Label labelVersion;
    Gtk::Label labelCopyright;
    Gtk::Label Label1;
    Gtk::DrawingArea canvasQVT;

  protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    void on_realize() override;
    void on_show() override;

  private:
    void createControls();
    bool canvasQVT_Paint(const Cairo::RefPtr<Cairo::Context>& cr);
    bool canvasQVT_MouseDown(GdkEventButton* event);

    ui::FrameLayout layout_{496, 272};
    AppConfig config_;
};

}  // namespace tsd
