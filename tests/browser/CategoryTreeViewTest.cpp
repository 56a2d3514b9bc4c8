/*
 * Drives the real tree widget: a HierarchicalListBox is wired to CategoryTreeView's expand and
 * paint callbacks, filled with a two-page tree, expanded, and painted into an offscreen ARGB image
 * that is checked pixel by pixel. Each icon is a solid square of its own colour, so a sampled
 * pixel shows which icon was drawn.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser/CategoryTreeView.h"
#include "support/Pixels.h"
#include "toolkit/ui/Graphics.h"

namespace tsd {
namespace {

using Node = std::shared_ptr<DocumentationObject>;
// Seven rows of 28 points leave two empty rows below the five that the expanded tree shows, for
// checking the area below the last row.
constexpr int kRowHeight = 28, kWidth = 234, kRows = 7;

Node page(const std::string& name, std::vector<Node> children = {}, const char* toc = nullptr) {
    auto node = std::make_shared<DocumentationObject>();
    node->Name = name;
    if (toc)
        node->TableOfContents = parseJSON(toc);
    for (auto& child : children) {
        child->ParentRef = node;
        node->Children.push_back(child);
    }
    return node;
}

CategoryTreeView::Picture solid(Color color) {
    auto picture = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 24, 24);
    auto cr = Cairo::Context::create(picture);
    ui::Graphics::setColor(cr, color);
    cr->paint();
    return picture;
}

// The tree painted as the window paints it: each icon a square of its own colour.
struct Painted {
    ui::HierarchicalListBox list{kRowHeight};
    // Once expanded, this gives rows 0 Classes, 1 Button, 2 Overview, 3 Events and 4 Plain.
    DocumentationNodes items{
        page("Classes", {page("Button", {}, R"({"Overview": [], "Events": [1]})")}), page("Plain")};
    CategoryTreeView::Icons icons{solid(Color(0xFF0000)), solid(Color(0x00FF00)),
                                  solid(Color(0x0000FF)), solid(Color(0xFFFF00))};
    Cairo::RefPtr<Cairo::ImageSurface> surface;

    // The callbacks are installed before fill and the two expansions, so expanding a row runs
    // CategoryTreeView::expand. Row 1 exists only after row 0 is expanded, so the two calls must
    // stay in this order.
    explicit Painted(bool dark) {
        list.RowExpanded = [](ui::HierarchicalListBox& l, std::int64_t row) {
            CategoryTreeView::expand(l, row);
        };
        list.PaintCellBackground = [dark](ui::HierarchicalListBox& l, ui::CellGraphics& g,
                                          std::int64_t row, std::int64_t) {
            return CategoryTreeView::paintCellBackground(l, g, row, dark);
        };
        // The lambda captures this to reach icons, so a Painted must stay where it was built.
        list.PaintCellText = [this, dark](ui::HierarchicalListBox& l, ui::CellGraphics& g,
                                          std::int64_t row, std::int64_t column, double x,
                                          double y) {
            return CategoryTreeView::paintCellText(l, g, row, column, x, y, dark, icons);
        };
        list.PaintDisclosureWidget = [dark](ui::HierarchicalListBox& l, ui::CellGraphics& g,
                                            std::int64_t row, double& x, double& y, double& w,
                                            double& h) {
            return CategoryTreeView::paintDisclosureWidget(l, g, row, x, y, w, h, dark);
        };
        CategoryTreeView::fill(list, items);
        list.RowExpandedAt(0, true);
        list.RowExpandedAt(1, true);
    }
    void paint() {
        // A fresh surface per paint keeps pixels from an earlier paint out of the samples.
        surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kRows * kRowHeight);
        list.paint(Cairo::Context::create(surface), kWidth, kRows * kRowHeight);
    }
    // Samples y points into the given row, each row starting at row times 28.
    Color at(int x, std::int64_t row, int y) const {
        return test::colorAt(surface, x, int(row) * kRowHeight + y);
    }
    // The icon is sampled 8 points right of where the row's text starts.
    int iconLeft(std::int64_t row) const { return int(list.textLeft(row)) + 8; }
};

TEST(CategoryTreeView, FillsAndExpandsPagesBeforeSections) {
    Painted tree(false);
    std::string rows;
    for (std::int64_t i = 0; i <= tree.list.LastRowIndex(); ++i)
        rows += std::to_string(tree.list.RowDepthAt(i)) + tree.list.CellTextAt(i) +
                (tree.list.RowExpandableAt(i) ? "+ " : " ");
    EXPECT_EQ(rows, "0Classes+ 1Button+ 2Overview 2Events+ 0Plain ");
    // Collapsing and re-expanding Classes shows only its direct child again. Button comes back
    // collapsed, leaving Classes, Button and Plain.
    tree.list.RowExpandedAt(0, false);
    tree.list.RowExpandedAt(0, true);
    EXPECT_EQ(tree.list.RowCount(), 3);
}

TEST(CategoryTreeView, PaintsBandsPillIconsAndTheAreaBelow) {
    const Color blue(0x2596BE), white(0xFFFFFF);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // These are the section bands that rowColors gives for dark and light.
        const Color sectionBand = dark ? Color(0x121212) : Color(0xDDDDDD);
        Painted tree(dark);
        tree.list.SelectedRowIndex(2);  // Overview, at depth 2
        tree.paint();
        // Page rows: blue bands with the folder or cube icon, white while not selected.
        EXPECT_EQ(tree.at(kWidth - 2, 0, 1), blue);
        // In both modes the unselected folder row shows the first icon and the childless Plain row
        // the third.
        EXPECT_EQ(tree.at(tree.iconLeft(0), 0, 14), Color(0xFF0000));
        EXPECT_EQ(tree.at(tree.iconLeft(4), 4, 14), Color(0x0000FF));
        // The selected section row: its band left of the pill, the pill from 20 points,
        // 2 points below the row's top and 4 points less high than the row.
        EXPECT_EQ(tree.at(19, 2, 14), sectionBand);
        EXPECT_EQ(tree.at(21, 2, 14), Color(0x2596BE));
        EXPECT_EQ(tree.at(120, 2, 1), sectionBand);
        // With a 28-point row the pill covers y = 2 to 25, and y = 26 is band again.
        EXPECT_EQ(tree.at(120, 2, 2), Color(0x2596BE));
        EXPECT_EQ(tree.at(120, 2, 25), Color(0x2596BE));
        EXPECT_EQ(tree.at(120, 2, 26), sectionBand);
        EXPECT_EQ(tree.at(kWidth - 1, 3, 14), sectionBand);  // section rows have no icon
        EXPECT_EQ(tree.at(kWidth - 1, 5, 14), blue);         // below the last row
        EXPECT_EQ(tree.at(kWidth - 1, 6, 27), blue);

        // A selected page row: white pill and the dark icon.
        tree.list.SelectedRowIndex(1);
        tree.paint();
        EXPECT_EQ(tree.at(kWidth - 1, 1, 14), white);
        // Row 1's pill begins between x = 9 and 11, left of row 2's pill at 20.
        EXPECT_EQ(tree.at(9, 1, 14), blue);
        EXPECT_EQ(tree.at(11, 1, 14), white);
        EXPECT_EQ(tree.at(tree.iconLeft(1), 1, 14), Color(0xFFFF00));  // a page without children
    }
}

}  // namespace
}  // namespace tsd
