/*
 * Builds a fixed-size About window on an absolute layout, with labels placed by coordinates and a
 * drawing area for the toolkit's logo. The constructor first lays out the controls with
 * placeholder texts, then fills in the real ones, so the title set in createControls is replaced.
 * The window paints its own background picture before the base class draws the children over it.
 * The logo is cut to a rounded frame, and a click on it hands the home page to the configured
 * opener.
 */
#include "updates/windowAbout.h"

#include <gdkmm/general.h>
#include <gtk/gtk.h>

#include "app/AppVersion.h"
#include "app/Pictures.h"
#include "toolkit/ui/Graphics.h"
#include "toolkit/ui/LabelStyle.h"

namespace tsd {

namespace {
constexpr const char* kTitle = "About TessaronSuite Documentation";
constexpr Color kTextColor{0xFFFFFE};

}  // namespace

windowAbout::windowAbout(const AppConfig& config) : config_(config) {
    createControls();
    // What the labels and the window set when they open.
    labelTitle.set_text(kTitle);
    labelVersion.set_text(versionText(
        Glib::DateTime::create_now_local(static_cast<gint64>(AppVersion::kBuildSeconds))));
    labelCopyright.set_text(copyrightText(Glib::DateTime::create_now_local().get_year()));
    set_title(kTitle);
}

void windowAbout::drawCovering(const Cairo::RefPtr<Cairo::Context>& cr,
                               const Glib::RefPtr<Gdk::Pixbuf>& picture, double W, double H) {
    if (!picture)
        return;
    // Example: a 100 x 50 picture in a 496 x 272 area gives ratios 4.96 and 5.44. The larger,
    // 5.44, is used, so the picture spans 544 x 272 and 48 pixels are cut on the right.
    double horizontal = W / picture->get_width();
    if (horizontal == 0)
        horizontal = 1;
    double vertical = H / picture->get_height();
    if (vertical == 0)
        vertical = 1;
    const double scale = std::max(horizontal, vertical);
    // Save and restore keep the scale from leaking into the caller's context, which on_draw goes
    // on to pass to the base class.
    cr->save();
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, picture, 0, 0);
    // The picture's own edge pixels continue past it, so a scaled picture does not fade
    // out into transparency along the window's edges.
    cr->get_source()->set_extend(Cairo::EXTEND_PAD);
    cr->paint();
    cr->restore();
}

std::string windowAbout::versionText(const Glib::DateTime& buildDate) {
    return "Version: " + std::to_string(AppVersion::MajorVersion) + "." +
           std::to_string(AppVersion::MinorVersion) + "." + std::to_string(AppVersion::BugVersion) +
           "\nBuild Date: " + buildDate.format("%Y-%m-%d") +
           "\nCorvane Version: " + std::to_string(GTK_MAJOR_VERSION) + "." +
           std::to_string(GTK_MINOR_VERSION) + "." + std::to_string(GTK_MICRO_VERSION);
}

std::string windowAbout::copyrightText(int year) {
    return "Copyright \u00A9 2003-" + std::to_string(year) + " Tessaron. All rights reserved.";
}

const char* windowAbout::licencesText() {
    return "Open Source Licenses\n"
           "\n"
           "Bootstrap:\n"
           "    MIT License (https://unpkg.com/bootstrap@5/LICENSE)\n"
           "\n"
           "mark.js:\n"
           "    MIT License (https://unpkg.com/mark.js@8/LICENSE)";
}

void windowAbout::createControls() {
    set_title("About");
    // Equal default size and size request, with resizing off, keep the window's size matching the
    // fixed coordinates used below.
    set_default_size(496, 272);
    set_size_request(496, 272);
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    // The window paints its whole background itself.
    set_app_paintable(true);
    add(layout_);

    layout_.put(labelTitle, -3, 0, 496, 20);
    labelTitle.set_text("About");
    ui::LabelStyle{16, true, kTextColor}.applyTo(labelTitle);

    layout_.put(labelVersion, 20, 32, 216, 60);
    labelVersion.set_text("Version");
    ui::LabelStyle{0, true, kTextColor, true}.applyTo(labelVersion);

    layout_.put(labelCopyright, 20, 243, 456, 20);
    labelCopyright.set_text("Copyright");
    ui::LabelStyle{10, false, kTextColor}.applyTo(labelCopyright);

    layout_.put(Label1, 20, 104, 456, 136);
    Label1.set_text(licencesText());
    ui::LabelStyle{0, true, kTextColor, true}.applyTo(Label1);
    Label1.set_selectable(true);

    layout_.put(canvasQVT, 329, 32, 155, 60);
    canvasQVT.set_can_focus(false);
    canvasQVT.add_events(Gdk::BUTTON_PRESS_MASK);
    canvasQVT.signal_draw().connect(sigc::mem_fun(*this, &windowAbout::canvasQVT_Paint));
    canvasQVT.signal_button_press_event().connect(
        sigc::mem_fun(*this, &windowAbout::canvasQVT_MouseDown));

    layout_.show_all();
}

void windowAbout::on_realize() {
    // set_functions needs the native window, which exists only after the base realize has run.
    Gtk::Window::on_realize();
    // A title bar with only the close button.
    get_window()->set_functions(Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE);
}

void windowAbout::on_show() {
    Gtk::Window::on_show();
    // Nothing starts selected: the licences label, the only one that takes focus, would
    // otherwise come up with all of its text highlighted.
    unset_focus();
    Label1.select_region(0, 0);
}

bool windowAbout::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double W = get_allocated_width();
    const double H = get_allocated_height();
    // The solid fill is what shows when no background picture is available, since drawCovering
    // then draws nothing.
    ui::Graphics::setColor(cr, Color(0x2596BE));
    cr->paint();
    drawCovering(cr, Pictures::v4_bg(), W, H);
    // Chaining to the base class afterwards draws the labels and the logo over the background.
    return Gtk::Window::on_draw(cr);
}

bool windowAbout::canvasQVT_Paint(const Cairo::RefPtr<Cairo::Context>& cr) {
    const int W = canvasQVT.get_allocated_width();
    const int H = canvasQVT.get_allocated_height();
    auto logo = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, W, H);
    // The logo is drawn onto its own surface first, so the rounded mask applies to it as a whole
    // when it is copied to the widget.
    drawCovering(Cairo::Context::create(logo), Pictures::qvt_long(), W, H);
    // Black in the mask keeps the logo, white drops it: a rounded frame of corner size 20.
    auto mask = Cairo::ImageSurface::create(Cairo::FORMAT_A8, W, H);
    auto maskContext = Cairo::Context::create(mask);
    ui::Graphics::setColor(maskContext, Color(0x000000));
    ui::Graphics::fillRoundRectangle(maskContext, 0, 0, W, H, 20, 20);
    cr->set_source(logo, 0, 0);
    // Outside the rounded rectangle the mask stays at zero alpha, so the window's background shows
    // in the corners. Returning true ends the draw handling for this area.
    cr->mask(mask, 0, 0);
    return true;
}

bool windowAbout::canvasQVT_MouseDown(GdkEventButton* event) {
    // The type check skips the extra double- and triple-click events, and a config without an
    // opener makes the click do nothing. Returning false lets the press propagate further.
    if (event->type == GDK_BUTTON_PRESS && config_.openUri)
        config_.openUri(kToolkitHomePage);
    return false;
}

}  // namespace tsd
