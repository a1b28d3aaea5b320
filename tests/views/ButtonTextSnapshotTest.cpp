// Pixels of the bang and text button views, painted by their JUCE host.

#include "PatchHarness.h"
#include "ViewSnapshot.h"
#include "engine/SimpleObjectController.h"
#include "objects/control/SimpleTextControls.h"
#include "views/BangUI.h"
#include "views/ButtonUI.h"
#include "views/MultiTextButtonUI.h"
#include "views/TextButtonUI.h"
#include "views/juceTimer.h"

#include <gtest/gtest.h>

namespace
{
::testing::AssertionResult isColour (juce::Colour actual, juce::Colour expected)
{
    // Each channel may be off by 3, so 0x22 (34) accepts 31 to 37, which leaves room for rounding
    // in the renderer. Alpha is not compared.
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 3; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

TEST (BangSnapshot, ShowsTheFlashUntilItsTimerFires)
{
    auto controller = test::loadPatch ({ "+ name=\"bangui\", size_width=\"30\", size_height=\"30\"," });
    auto* object = controller->getObjects().at (0);
    object->getUI();
    auto* view = dynamic_cast<BangUI*> (object->getView());
    ASSERT_NE (view, nullptr);
    view->init();
    test::ViewSnapshot snapshot (*view->juceHost(), 30, 30);

    EXPECT_TRUE (isColour (snapshot.take().getPixelAt (15, 15), juce::Colour (0xff222222)));

    object->bang (0);
    // One image serves both probes and the saved PNG, so they all show the same moment of the
    // flash.
    const auto flashing = snapshot.take();
    test::ViewSnapshot::save (flashing, "bang-flash");
    EXPECT_TRUE (isColour (flashing.getPixelAt (15, 15), juce::Colour (0xff80ff00)));
    // Column 1 at mid-height lies left of the circle, which is inset from the view's edge, so the
    // background must show there.
    EXPECT_TRUE (isColour (flashing.getPixelAt (1, 15), juce::Colour (0xffeeeeee))) << "outside the circle";
    ASSERT_TRUE (view->flashTimer->isTimerRunning());

    // Calling the callback directly ends the flash without a wait, so the result does not depend
    // on a running message loop.
    view->flashTimer->timerCallback(); // 200 ms later
    EXPECT_TRUE (isColour (snapshot.take().getPixelAt (15, 15), juce::Colour (0xff222222)));
}

TEST (TextButtonSnapshot, LabelPixelsLieInsideTheLineBoxes)
{
    auto controller = test::loadPatch ({ "+ name=\"textbuttonui\", size_width=\"44\", size_height=\"40\", "
                                         "text=\"presets/warm pad.txt\", font_name=\"BarlowSemiCondensed-Regular.ttf\", "
                                         "font_size=\"14\", draw_frame=\"0\"," });
    auto* object = controller->getObjects().at (0);
    object->getUI();
    auto* view = dynamic_cast<TextButtonUI*> (object->getView());
    ASSERT_NE (view, nullptr);
    view->init();
    test::ViewSnapshot snapshot (*view->juceHost(), 44, 40);

    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "text-button-two-lines");
    // The folder and the extension are dropped, the rest is put in capitals and broken at the
    // space. This has to be an ASSERT, because boxes[1] is read further down.
    ASSERT_EQ (view->lines, (std::vector<std::string> { "WARM", "PAD" }));

    // The boxes from the layout: line i spans its measured width from its x, and
    // a line height upwards from its y (view coordinates, y up).
    auto& surface = view->juceHost()->surface;
    struct Box { int left, top, right, bottom; };
    std::vector<Box> boxes;

    for (size_t i = 0; i < view->lines.size(); ++i)
    {
        const CPoint s = surface.getStringSize (view->lines[i].c_str());
        const CPoint p = view->positions[i];
        // Flips y, since positions count upwards from the bottom of the 40-high view and image
        // rows count down. A line at y 10 with height 14 spans rows 16 to 30, widened here to 15
        // and 31 so that smoothed glyph edges still fall inside.
        boxes.push_back ({ (int) std::floor (p.x) - 1, (int) std::floor (40.0 - p.y - s.y) - 1,
                           (int) std::ceil (p.x + s.x) + 1, (int) std::ceil (40.0 - p.y) + 1 });
    }

    EXPECT_LT (boxes[0].bottom, boxes[1].bottom) << "the first line lies above the second";
    std::vector<int> litPerBox (boxes.size(), 0);
    const auto back = juce::Colour (0xffeeeeee);

    // Inside the body: its rounded corners and the view's edge are not label.
    for (int y = 4; y < image.getHeight() - 4; ++y)
    {
        for (int x = 4; x < image.getWidth() - 4; ++x)
        {
            // Whatever differs from the background by more than the tolerance counts as label,
            // half-covered edge pixels included.
            if (isColour (image.getPixelAt (x, y), back))
                continue;

            bool inside = false;

            for (size_t i = 0; i < boxes.size(); ++i)
            {
                // The edges are inclusive and the loop does not stop at a hit, so a pixel where
                // two boxes overlap counts for both lines.
                if (x >= boxes[i].left && x <= boxes[i].right && y >= boxes[i].top && y <= boxes[i].bottom)
                {
                    inside = true;
                    ++litPerBox[i];
                }
            }

            EXPECT_TRUE (inside) << "label pixel outside the line boxes at " << x << ", " << y;
        }
    }

    // Without this check a label that draws nothing would pass, as the loop above only judges
    // pixels it finds lit.
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_GT (litPerBox[i], 10) << "line " << i << " draws";
}
} // namespace
