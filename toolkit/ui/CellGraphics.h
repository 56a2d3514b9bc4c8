#pragma once

#include <cairomm/context.h>
#include <pangomm/layout.h>

#include <string>

namespace tsd::ui {

// A variant of a list's font: `size` in points, which are pixels as for every designed
// label (0 keeps the list's size), and weight.
struct CellFont {
    double size = 0;
    bool bold = false;
};

// What an owner-drawn list hands to its cell painters: a cairo context whose origin is the
// cell's top-left corner, the cell's size, and text in the list's font. A cairo context
// does not know its size, so the size comes along.
class CellGraphics {
  public:
    // `layout` may be shared by many cells; `font` is the list's font.
    CellGraphics(Cairo::RefPtr<Cairo::Context> context, Glib::RefPtr<Pango::Layout> layout,
                 Pango::FontDescription font, double width, double height);

    const Cairo::RefPtr<Cairo::Context>& context() const { return context_; }
    double width() const { return width_; }
    double height() const { return height_; }

    double textWidth(const std::string& text, CellFont font = {}) const;
    // The line height of `font`.
    double textHeight(CellFont font = {}) const;
    // Plain text (never markup) on one line with its baseline at `baseline`, in the
    // context's current colour; text wider than `maxWidth` is shortened with an ellipsis.
    void drawText(const std::string& text, double x, double baseline, double maxWidth,
                  CellFont font = {}) const;

  private:
    void prepare(const std::string& text, CellFont font, double maxWidth) const;

    Cairo::RefPtr<Cairo::Context> context_;
    Glib::RefPtr<Pango::Layout> layout_;
    Pango::FontDescription baseFont_;
    double width_;
    double height_;
};

}  // namespace tsd::ui
