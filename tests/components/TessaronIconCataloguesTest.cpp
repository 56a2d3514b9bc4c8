/*
 * Tests the Font Awesome and Material Icons catalogues, which turn an icon name, style and size
 * into a Cairo image through the shared SVG renderer. Most tests call waitReady first, because a
 * render before the renderer is ready gives an empty picture instead of a drawing. Bad names,
 * styles and sizes are checked by the exception type and the exact message each case raises. Tests
 * that Install a catalogue of their own put the embedded one back with Install(nullptr) before
 * they finish, because the catalogue is shared by every later test. Pictures are judged with
 * colouredPixels and samePixels.
 */
#include <gtest/gtest.h>

#include "components/TessaronFontAwesome.h"
#include "components/TessaronMaterialIcons.h"
#include "components/TessaronSVG.h"
#include "support/MainLoop.h"
#include "support/Pixels.h"
#include "toolkit/RuntimeException.h"

namespace tsd {
namespace {

using FA = TessaronFontAwesome;
using MI = TessaronMaterialIcons;
using Picture = Cairo::RefPtr<Cairo::ImageSurface>;

// Starts the shared renderer, then pumps the main loop until it reports ready or 30 seconds pass,
// and answers whether it became ready.
bool waitReady() {
    TessaronSVG::Initialize();
    return test::runLoopUntil([] { return TessaronSVG::IsInitialized(); },
                              std::chrono::seconds(30));
}

// Every pixel of `p` with any opacity has exactly `color`; answers how many there are.
int colouredPixels(const Picture& p, Color color) {
    int count = 0;
    for (int y = 0; y < p->get_height(); ++y) {
        for (int x = 0; x < p->get_width(); ++x) {
            const auto px = test::pixelAt(p, x, y);
            // Fully transparent pixels lie outside the drawing, so they are neither counted nor
            // checked.
            if (px.alpha == 0)
                continue;
            ++count;
            // Colour taken back out of faint pixels is rounded; judge it where it is solid.
            if (px.alpha < 128)
                continue;
            // Each channel may be off by up to 2, e.g. an expected red of 0xD0 (208) accepts 206
            // to 210.
            EXPECT_NEAR(px.red, color.red(), 2) << x << "," << y;
            EXPECT_NEAR(px.green, color.green(), 2) << x << "," << y;
            EXPECT_NEAR(px.blue, color.blue(), 2) << x << "," << y;
        }
    }
    return count;
}

// Pictures of different sizes never match; otherwise only alpha and red are compared per pixel, so
// differences only in green or blue go unnoticed.
bool samePixels(const Picture& a, const Picture& b) {
    if (a->get_width() != b->get_width() || a->get_height() != b->get_height())
        return false;
    for (int y = 0; y < a->get_height(); ++y) {
        for (int x = 0; x < a->get_width(); ++x) {
            const auto p = test::pixelAt(a, x, y);
            const auto q = test::pixelAt(b, x, y);
            if (p.alpha != q.alpha || p.red != q.red)
                return false;
        }
    }
    return true;
}

// The first render in the process comes before the renderer's page has loaded.
TEST(TessaronFontAwesome, RendersOnceTheRendererIsReady) {
    // The failed first render can only be seen if no earlier test in this process started the
    // renderer; otherwise that check is skipped.
    if (!TessaronSVG::IsInitialized()) {
        EXPECT_FALSE(FA::Render(FA::IconTypes::Solid, "folder", std::nullopt, 24, 24));
    }
    ASSERT_TRUE(waitReady());
    EXPECT_TRUE(FA::Render(FA::IconTypes::Solid, "folder", std::nullopt, 24, 24));
}

TEST(TessaronFontAwesome, ErrorMessages) {
    struct Case {
        FA::IconTypes style;
        std::string name;
        double width, height;
        bool keyNotFound;
        std::string message;
    };
    // The cases show the order of checks: an empty name is reported before bad sizes, and bad
    // sizes before an unknown name. The "fa-" prefix is stripped once, so "fa-" becomes an empty
    // but existing-key lookup and "fa-fa-folder" looks up "fa-folder". A name can exist in one
    // style but not another (folder in Brands, magnifying-glass in Regular).
    const std::vector<Case> cases = {
        {FA::IconTypes::Solid, "", -1, 0, false, "Empty icon name supplied."},
        {FA::IconTypes::Solid, "no-such-icon", 0, 24, false,
         "Invalid icon dimensions supplied: 0x24"},
        {FA::IconTypes::Solid, "folder", -1, 2.5, false,
         "Invalid icon dimensions supplied: -1x2.5"},
        {FA::IconTypes::Solid, "no-such-icon", 24, 24, true,
         "Icon name 'no-such-icon' does not exist."},
        {FA::IconTypes::Solid, "fa-", 24, 24, true, "Icon name '' does not exist."},
        {FA::IconTypes::Solid, "fa-fa-folder", 24, 24, true,
         "Icon name 'fa-folder' does not exist."},
        {FA::IconTypes::Brands, "folder", 24, 24, true, "Icon name 'folder' does not exist."},
        {FA::IconTypes::Regular, "magnifying-glass", 24, 24, true,
         "Icon name 'magnifying-glass' does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Every case must throw; the handler that catches it must match keyNotFound, and the
            // message must match exactly.
            FA::Render(c.style, c.name, std::nullopt, c.width, c.height);
            ADD_FAILURE() << "no error";
        } catch (const KeyNotFoundException& e) {
            EXPECT_TRUE(c.keyNotFound);
            EXPECT_EQ(e.message(), c.message);
        } catch (const RuntimeException& e) {
            EXPECT_FALSE(c.keyNotFound);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // A style value outside the enumerators is treated as a missing key, not as a bad argument.
    EXPECT_THROW(FA::Render(FA::IconTypes(7), "folder", std::nullopt, 24, 24),
                 KeyNotFoundException);
}

TEST(TessaronFontAwesome, EmptyArtworkIsAnError) {
    // Maps style to icon name to artwork; an empty artwork string is found and rejected only at
    // render time, with its own message.
    FA::Install(std::make_unique<FA>(R"({"solid": {"blank": ""}})"));
    try {
        FA::Render(FA::IconTypes::Solid, "blank", std::nullopt, 24, 24);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.message(), "Icon named 'blank' does not appear to have any data.");
    }
    FA::Install(nullptr);  // back to the embedded catalogue
}

TEST(TessaronFontAwesome, NamesPrefixAndColour) {
    ASSERT_TRUE(waitReady());
    // Pins the number of Regular names in the embedded catalogue, so it must change whenever that
    // catalogue does.
    EXPECT_EQ(FA::Names(FA::IconTypes::Regular).size(), 163u);

    const Picture plain = FA::Render(FA::IconTypes::Solid, "folder", std::nullopt, 24, 24);
    ASSERT_TRUE(plain);
    // Both spellings must give pixels identical to "folder": the prefix and letter case are
    // ignored.
    for (const char* name : {"fa-folder", "FA-Folder"}) {
        const Picture same = FA::Render(FA::IconTypes::Solid, name, std::nullopt, 24, 24);
        ASSERT_TRUE(same) << name;
        EXPECT_TRUE(samePixels(plain, same)) << name;
    }
    // Without a colour the icon is drawn in black.
    EXPECT_GT(colouredPixels(plain, Color(0x000000)), 100);
    EXPECT_TRUE(FA::Render(FA::IconTypes::Regular, "folder", std::nullopt, 24, 24));
    // A width of 0.5 gives no picture and raises nothing, unlike the width of 0 above, which
    // throws.
    EXPECT_FALSE(FA::Render(FA::IconTypes::Solid, "folder", std::nullopt, 0.5, 24));

    const Color green(0x00B880);
    // A width of 30.9 gives a picture 30 wide, so fractional sizes are truncated rather than
    // rounded.
    const Picture tinted = FA::Render(FA::IconTypes::Solid, "cube", green, 30.9, 20);
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->get_width(), 30);
    EXPECT_EQ(tinted->get_height(), 20);
    EXPECT_GT(colouredPixels(tinted, green), 100);
    EXPECT_EQ(test::pixelAt(tinted, 0, 0).alpha, 0u);  // the cube is fitted into the middle
}

// A small catalogue whose drawings tell apart which style was drawn: the filled one covers
// the whole square, the outlined one only its left half.
const char* kSmallCatalogue = R"({
  "home": {
    "everything": {
      "materialicons": {"24px": "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><rect width='24' height='24'/></svg>"},
      "materialiconsoutlined": {"24px": "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><rect width='12' height='24'/></svg>"},
      "materialiconsround": {"20px": "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'/>"},
      "materialiconstwotone": {"20px": "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'/>"}
    },
    "filledonly": {
      "materialicons": {"24px": "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><rect width='24' height='24'/></svg>"}
    },
    "small": {
      "materialiconsround": {"20px": "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'/>"}
    }
  },
  "action": {}
})";

// Each test gets kSmallCatalogue as the shared Material catalogue; TearDown restores the embedded
// one so later tests see it.
class TessaronMaterialIconsSmall : public testing::Test {
  protected:
    void SetUp() override { MI::Install(std::make_unique<MI>(kSmallCatalogue)); }
    void TearDown() override { MI::Install(nullptr); }
};

TEST_F(TessaronMaterialIconsSmall, HasRepresentationTakesOnlyTheExactStyle) {
    using C = MI::IconCategories;
    using T = MI::IconTypes;
    struct Case {
        C category;
        T style;
        std::string name;
        bool expected;
    };
    // HasRepresentation asks whether the exact style has a drawing at any size; there is no
    // fallback to other styles here, and an out-of-range style answers false.
    const std::vector<Case> cases = {
        {C::Home, T::Filled, "everything", true},
        {C::Home, T::Round, "everything", true},  // only a 20px drawing, still a style
        {C::Home, T::Sharp, "everything", false},
        {C::Home, T::Outlined, "filledonly", false},
        {C::Home, T::Filled, "FilledOnly", true},  // names ignore letter case
        {C::Home, T(9), "everything", false},
        {C::Action, T::Filled, "everything", false},
        {C::Home, T::Filled, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MI::HasRepresentation(c.category, c.style, c.name), c.expected)
            << c.name << " in style " << static_cast<int>(c.style);
    }
    // A category missing from the catalogue (Maps) or out of range throws, whereas a present but
    // empty one (Action) just answers false.
    EXPECT_THROW(MI::HasRepresentation(C::Maps, T::Filled, "everything"), KeyNotFoundException);
    EXPECT_THROW(MI::HasRepresentation(C(17), T::Filled, "everything"), KeyNotFoundException);
    EXPECT_EQ(MI::Names(C::Home), (std::vector<std::string>{"everything", "filledonly", "small"}));
}

TEST_F(TessaronMaterialIconsSmall, FallsBackToLowerStylesForTheDrawing) {
    using C = MI::IconCategories;
    using T = MI::IconTypes;
    ASSERT_TRUE(waitReady());
    // Absent names give nothing, whatever the sizes.
    EXPECT_FALSE(MI::Render(C::Home, T::Filled, "absent", std::nullopt, 0, 0));
    // A name with no drawing at all in the requested style gives nothing, even though a filled
    // drawing exists.
    EXPECT_FALSE(MI::Render(C::Home, T::Outlined, "filledonly", std::nullopt, 24, 24));

    // Round has no 24px drawing: the outlined one (left half) is drawn.
    const Picture round = MI::Render(C::Home, T::Round, "everything", std::nullopt, 24, 24);
    ASSERT_TRUE(round);
    // The outlined rectangle is 12 wide, so x=2 lies inside it and x=20 outside.
    EXPECT_EQ(test::pixelAt(round, 2, 12).alpha, 255u);
    EXPECT_EQ(test::pixelAt(round, 20, 12).alpha, 0u);
    // Two-tone passes over sharp (absent) and round to outlined as well.
    const Picture twoTone = MI::Render(C::Home, T::TwoTone, "everything", std::nullopt, 24, 24);
    ASSERT_TRUE(twoTone);
    EXPECT_EQ(test::pixelAt(twoTone, 20, 12).alpha, 0u);
    // The filled style draws the whole square.
    const Picture filled = MI::Render(C::Home, T::Filled, "everything", std::nullopt, 24, 24);
    ASSERT_TRUE(filled);
    EXPECT_EQ(test::pixelAt(filled, 20, 12).alpha, 255u);

    // Round exists for "small", but only at 20px, and no fallback style has a 24px drawing, so the
    // search runs out and throws instead of giving nothing.
    try {
        MI::Render(C::Home, T::Round, "small", std::nullopt, 24, 24);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.message(),
                  "Icon named 'small' does not appear to have a a representation for "
                  "materialiconsround.");
    }
}

TEST_F(TessaronMaterialIconsSmall, SizesOfZeroOrLessBecome512) {
    ASSERT_TRUE(waitReady());
    // Each side is replaced on its own: a width of 0 becomes 512 while the height of 40 is kept.
    const Picture p = MI::Render(MI::IconCategories::Home, MI::IconTypes::Filled, "everything",
                                 std::nullopt, 0, 40);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->get_width(), 512);
    EXPECT_EQ(p->get_height(), 40);
}

// Sizes beyond any canvas the renderer can make give no picture and raise nothing, in
// either catalogue, with or without a colour; the renderer goes on drawing afterwards.
TEST(TessaronIconCatalogues, OversizedRendersGiveNone) {
    ASSERT_TRUE(waitReady());
    struct Case {
        double width, height;
    } cases[] = {{1e12, 10}, {10, 1e12}, {1e9, 1}, {40000, 40000}, {32768, 1}, {20000, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        for (const std::optional<Color> color :
             {std::optional<Color>(), std::optional(Color(0xD02030))}) {
            EXPECT_FALSE(FA::Render(FA::IconTypes::Solid, "folder", color, c.width, c.height));
            EXPECT_FALSE(MI::Render(MI::IconCategories::Action, MI::IconTypes::Filled, "settings",
                                    color, c.width, c.height));
        }
    }
    // Checks that the failed attempts did not leave the renderer unable to draw.
    EXPECT_TRUE(FA::Render(FA::IconTypes::Solid, "folder", std::nullopt, 24, 24));
}

TEST(TessaronMaterialIcons, EmbeddedCatalogueDrawsInTheRequestedColour) {
    ASSERT_TRUE(waitReady());
    // The embedded catalogue holds exactly two names in Home.
    EXPECT_EQ(MI::Names(MI::IconCategories::Home).size(), 2u);
    for (auto style : {MI::IconTypes::Filled, MI::IconTypes::Outlined, MI::IconTypes::Round,
                       MI::IconTypes::Sharp, MI::IconTypes::TwoTone}) {
        SCOPED_TRACE(static_cast<int>(style));
        const Color red(0xD02030);
        // A non-square request (32 by 48) must give a picture of exactly that size, with the icon
        // in the requested red.
        const Picture p = MI::Render(MI::IconCategories::Action, style, "settings", red, 32, 48);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->get_width(), 32);
        EXPECT_EQ(p->get_height(), 48);
        EXPECT_GT(colouredPixels(p, red), 50);
    }
}

}  // namespace
}  // namespace tsd
