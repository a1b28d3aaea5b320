/*
 * Tests a strip that shows a shortened patch name beside two triangles, steps through patches when
 * a triangle is clicked and opens the patch browser on a click to their left. The layout and click
 * tests build a helper that ties the view to a model, a controller with a counting editor and a
 * recording drawing surface, then compare what was recorded. The last test renders the view
 * through JUCE and checks pixels.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "ViewSnapshot.h"
#include "engine/SimpleObjectController.h"
#include "views/KestroPatchBrowserUI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct FakeEditor final : SimpleEditorLink
{
    void storeVariable (const std::string&, const std::string&) override {}
    void openPatchBrowser() override { ++opened; }
    void closePatchBrowser() override {}
    void savePatchBrowser (const std::string&) override {}
    int opened = 0;
};

/** A 250 x 30 name strip on a recording fake, its model tied to a controller
    whose editor link counts the browser's openings. */
struct Strip
{
    // Size, text and controller are in the model before the view is made, and the recorder is
    // attached before init and refreshAttributes, so both run on a complete setup. The callbacks
    // capture this, so a strip has to stay where it was built.
    explicit Strip (const std::string& text, double width = 250, double height = 30)
    {
        model.setAttribute ("size_width", std::to_string ((int) width));
        model.setAttribute ("size_height", std::to_string ((int) height));
        model.setAttribute ("text", text);
        model.setController (controller.get());
        controller->setEditor (&editor);
        view = std::make_unique<KestroPatchBrowserUI> (&model);
        view->drawing = &g;
        g.size = { width, height };
        view->init();
        view->refreshAttributes();
        // A plus marks a call with load set. The click table expects the plain form, a step that
        // does not ask for loading.
        view->selectPrevious = [this] (bool load) { steps.push_back (load ? "prev+" : "prev"); };
        view->selectNext = [this] (bool load) { steps.push_back (load ? "next+" : "next"); };
    }

    // The editor is destroyed before the controller, which was declared earlier, so the controller
    // has to drop its pointer first.
    ~Strip() { controller->setEditor (nullptr); }

    void click (CPoint p)
    {
        // Press and release are both sent at one point, so the tests do not depend on which of
        // them acts.
        view->onMouseDown (p, 1);
        view->onMouseUp (p);
    }

    // Members are destroyed from last to first: the view goes before the recorder and the model it
    // points to, and the controller goes last.
    std::unique_ptr<SimpleObjectController> controller = test::loadPatch ({});
    test::ViewModel model;
    FakeEditor editor;
    test::RecordingGraphics g;
    std::unique_ptr<KestroPatchBrowserUI> view;
    std::vector<std::string> steps;
};

TEST (KestroPatchBrowserUI, WritesItsDefaults)
{
    Strip s ("init");
    EXPECT_EQ (s.model.getAttribute ("triangle_size"), "0.75");
    EXPECT_EQ (s.model.getAttribute ("font_name"), "Menlo");
    EXPECT_EQ (s.model.getAttribute ("save_string_padx"), "8");
    EXPECT_FLOAT_EQ (s.view->cornerRadius, 5.0f);
}

// A triangle box is 0.75 of the height, 30 x 0.75 = 22.5, and is centred at y = (30 - 22.5) / 2 =
// 3.75. The down box ends at the right edge, 250 - 22.5 = 227.5, with the up box directly to its
// left at 205. The padding is taken off once at the right end, so 10 moves both boxes by 10.
TEST (KestroPatchBrowserUI, LaysOutTheTrianglesAtTheRightEnd)
{
    Strip s ("init");
    const std::vector<double> down { s.view->downArrow.x, s.view->downArrow.y, s.view->downArrow.width, s.view->downArrow.height };
    const std::vector<double> up { s.view->upArrow.x, s.view->upArrow.y, s.view->upArrow.width, s.view->upArrow.height };
    EXPECT_EQ (down, (std::vector<double> { 227.5, 3.75, 22.5, 22.5 }));
    EXPECT_EQ (up, (std::vector<double> { 205, 3.75, 22.5, 22.5 }));

    s.model.setAttribute ("triangle_pad_x", "10");
    s.view->refreshAttributes();
    EXPECT_EQ (s.view->downArrow.x, 217.5);
    EXPECT_EQ (s.view->upArrow.x, 195);
}

struct ClickCase
{
    const char* name;
    CPoint at;
    int opened;
    std::vector<std::string> steps;
};

// GoogleTest finds this by its name and prints the case with it; otherwise it would show the
// struct's raw bytes.
void PrintTo (const ClickCase& c, std::ostream* os) { *os << c.name; }

class StripClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P (StripClicks, ReachTheBrowser)
{
    Strip s ("init");
    s.click (GetParam().at);
    EXPECT_EQ (s.editor.opened, GetParam().opened);
    EXPECT_EQ (s.steps, GetParam().steps);
}

// The boxes cover x from 205 to 250 and y from 3.75 to 26.25. The bottom edge and the right edge
// at 250 are outside. A point right of x = 205 that misses both boxes must not fall through to
// opening the browser.
INSTANTIATE_TEST_SUITE_P (Table, StripClicks, ::testing::Values (
    ClickCase { "LeftOfTheTrianglesOpensTheBrowser", { 100, 15 }, 1, {} },
    ClickCase { "UpTriangleSelectsThePrevious", { 215, 15 }, 0, { "prev" } },
    ClickCase { "DownTriangleSelectsTheNext", { 240, 15 }, 0, { "next" } },
    ClickCase { "BelowTheTrianglesDoesNothing", { 215, 2 }, 0, {} },
    ClickCase { "BoxBottomEdgeIsOutside", { 215, 3.75 }, 0, {} },
    ClickCase { "RightOfTheTrianglesDoesNothing", { 250, 15 }, 0, {} }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The callbacks may be unset, so the view has to check them before calling. Such a click is
// dropped and does not open the browser instead.
TEST (KestroPatchBrowserUI, TrianglesDoNothingBeforeTheBrowserFillsThem)
{
    Strip s ("init");
    s.view->selectPrevious = nullptr;
    s.view->selectNext = nullptr;
    s.click ({ 215, 15 });
    s.click ({ 240, 15 });
    EXPECT_EQ (s.editor.opened, 0);
}

TEST (KestroPatchBrowserUI, OpeningWithoutAnEditorDoesNothing)
{
    Strip s ("init");
    s.controller->setEditor (nullptr);
    s.click ({ 100, 15 });
    EXPECT_EQ (s.editor.opened, 0);
}

// The folder goes, and so does a final extension, but only the last one: lead.x.txt keeps its
// inner dot. A plain name with dots, such as dots.in.name, is left whole, and an empty text stays
// empty.
TEST (KestroPatchBrowserUI, ReducesTheName)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/me/presets/warm pad.fxp", "WARM PAD" }, { "bank/v1.2/lead.x.txt", "LEAD.X" },
        { "dots.in.name", "DOTS.IN.NAME" }, { "dir/noext", "NOEXT" }, { "", "" }, { "Patch Saved", "PATCH SAVED" },
        // Characters, not bytes: Japanese and the snowman have no capitals.
        { "/home/me/presets/\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83.xml", "\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83" },
        { "Snowman \xe2\x98\x83 \xe6\x97\xa5\xe6\x9c\xac Sub", "SNOWMAN \xe2\x98\x83 \xe6\x97\xa5\xe6\x9c\xac SUB" },
    };

    for (const auto& [text, shown] : cases)
        EXPECT_EQ (KestroPatchBrowserUI::reduceName (text), shown) << text;
}

TEST (KestroPatchBrowserUI, DrawsTheNameAtItsPaddingAndCutsALongOne)
{
    Strip fits ("presets/bass.txt");
    fits.g.stringSize = { 100.0, 12.0 }; // room: 250 - 4 x 22.5 = 160
    // Clears the earlier records, so each call returns only what this one redraw produced.
    auto strings = [] (Strip& s)
    {
        s.g.clear();
        s.view->drawRect ({});
        return s.g.callsNamed ("drawString");
    };

    auto drawn = strings (fits);
    ASSERT_EQ (drawn.size(), 1u);
    EXPECT_EQ (drawn[0].text, "BASS");
    EXPECT_EQ ((std::vector<double> { drawn[0].numbers[0], drawn[0].numbers[1] }), (std::vector<double> { 8, 7 }));

    // The fake measures every text alike: too wide, the copy empties and shows "..".
    fits.g.stringSize = { 170.0, 12.0 };
    drawn = strings (fits);
    EXPECT_EQ (drawn.at (0).text, "..");
    EXPECT_EQ (fits.view->shownText, "BASS") << "the shown text itself stays";
}

// Six characters make 18 bytes, 180 units, which is too wide; five make 150 and fit into 160. The
// two dots are added after the cut without being measured: counted in, they would make 170 and
// cost another character.
TEST (KestroPatchBrowserUI, ALongNameLosesWholeCharacters)
{
    Strip s ("\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83");
    // Every byte 10 units wide: room for 16 bytes (250 - 4 x 22.5 = 160), so five
    // whole characters of three bytes each, and no part of the sixth.
    s.g.measure = [] (const char* text) { return CPoint { 10.0 * (double) std::strlen (text), 12.0 }; };
    s.g.clear();
    s.view->drawRect ({});

    const auto drawn = s.g.callsNamed ("drawString");
    ASSERT_EQ (drawn.size(), 1u);
    EXPECT_EQ (drawn[0].text, "\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83\xe6\x97\xa5\xe6\x9c\xac..");
}

TEST (KestroPatchBrowserUI, TrianglesAreFilledInTheForeColour)
{
    Strip s ("init");
    s.model.setAttribute ("colour_fore", "ff8800");
    s.view->refreshAttributes();
    s.g.clear();
    s.view->drawRect ({});
    const auto polygons = s.g.callsNamed ("drawPolygon");
    ASSERT_EQ (polygons.size(), 2u);
    // Down: apex below, in the down box at 227.5; up: apex above, in the up box at 205.
    EXPECT_EQ (polygons[0].numbers, (std::vector<double> { 3, 233.125, 17.25, 238.75, 10.5, 244.375, 17.25, 1 }));
    EXPECT_EQ (polygons[1].numbers, (std::vector<double> { 3, 210.625, 10.5, 216.25, 17.25, 221.875, 10.5, 1 }));

    const auto names = s.g.names();
    const auto firstPolygon = std::find (names.begin(), names.end(), "drawPolygon") - names.begin();
    const auto fills = s.g.callsNamed ("setFillColor");
    EXPECT_EQ (fills.back().numbers, (std::vector<double> { 255, 136, 0, 255 }));
    // The colour has to be set directly before the first triangle, or the fill left over from
    // earlier drawing would be used.
    EXPECT_EQ (names[(size_t) firstPolygon - 1], "setFillColor");
}

TEST (KestroPatchBrowserSnapshot, TrianglesAreInTheForeColour)
{
    test::ViewModel model;
    model.setAttribute ("size_width", "250");
    model.setAttribute ("size_height", "30");
    model.setAttribute ("text", "init");
    model.setAttribute ("colour_fore", "ff0000");
    model.setAttribute ("colour_back", "000000");
    model.setAttribute ("draw_frame", "0");
    KestroPatchBrowserUI view (&model);
    view.init();
    test::ViewSnapshot snapshot (*view.juceHost(), 250, 30);
    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "patch-name-strip");

    // The centres of the triangles' bodies (image rows from the top).
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 239, 13).getRed(), 255);
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 216, 17).getRed(), 255);
    // White would also have full red, so the green channel is needed to tell the fore colour from
    // it.
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 239, 13).getGreen(), 0);
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 200, 15).getRed(), 0) << "between name and triangles";
}
} // namespace
