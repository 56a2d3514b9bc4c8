#include "toolkit/ui/CellGraphics.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "toolkit/Text.h"
#include "toolkit/ui/LabelStyle.h"

namespace tsd::ui {

namespace {
// Far more than a cell on any screen can show. A longer text (a name of a megabyte from a
// hostile database) would take a third of a second to lay out on every paint and wrap
// Pango's coordinates, so only its beginning is laid out.
constexpr std::size_t kMaxLaidOutBytes = 4096;
}  // namespace

CellGraphics::CellGraphics(Cairo::RefPtr<Cairo::Context> context,
                           Glib::RefPtr<Pango::Layout> layout, Pango::FontDescription font,
                           double width, double height)
    : context_(std::move(context)),
      layout_(std::move(layout)),
      baseFont_(std::move(font)),
      width_(width),
      height_(height) {}

void CellGraphics::prepare(const std::string& text, CellFont font, double maxWidth) const {
    Pango::FontDescription description = baseFont_;
    if (font.size > 0)
        description.set_absolute_size(LabelStyle::absoluteSize(font.size));
    description.set_weight(font.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
    layout_->set_font_description(description);
    const std::string_view shown = Text::beginning(text, kMaxLaidOutBytes);
    if (g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) {
        layout_->set_text(Glib::ustring(std::string(shown)));
    } else {
        // Names come from databases as bytes: shown with replacement characters, without
        // a warning from Pango on every paint.
        std::unique_ptr<char, decltype(&g_free)> valid(
            g_utf8_make_valid(shown.data(), static_cast<gssize>(shown.size())), g_free);
        layout_->set_text(valid.get());
    }
    if (maxWidth >= 0) {
        layout_->set_width(static_cast<int>(maxWidth * PANGO_SCALE));
        layout_->set_ellipsize(Pango::ELLIPSIZE_END);
    } else {
        layout_->set_width(-1);
        layout_->set_ellipsize(Pango::ELLIPSIZE_NONE);
    }
}

double CellGraphics::textWidth(const std::string& text, CellFont font) const {
    prepare(text, font, -1);
    int width = 0, height = 0;
    layout_->get_size(width, height);
    return double(width) / PANGO_SCALE;
}

double CellGraphics::textHeight(CellFont font) const {
    prepare("Xg", font, -1);
    int width = 0, height = 0;
    layout_->get_size(width, height);
    return double(height) / PANGO_SCALE;
}

void CellGraphics::drawText(const std::string& text, double x, double baseline, double maxWidth,
                            CellFont font) const {
    prepare(text, font, std::max(maxWidth, 0.0));
    context_->move_to(x, baseline - double(layout_->get_baseline()) / PANGO_SCALE);
    layout_->show_in_cairo_context(context_);
    context_->begin_new_path();
}

}  // namespace tsd::ui
