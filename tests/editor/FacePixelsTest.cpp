#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"
#include "support/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace
{
// The face patch drawn at scale 0.5 (1350 x 900).
TEST (FacePixels, CanvasContainerGradientAndKnobWhereThePatchPutsThem)
{
    test::ScopedSettingsHome home;
    auto processor = test::makeEditorProcessor (test::facePatch());
    auto editor = test::makeEditor (*processor);
    editor->setSize (1350, 900);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true);
    test::ViewSnapshot::save (image, "editor-face-0.5");
    auto px = [&image] (int x, int y) { return test::ViewSnapshot::pixel (image, x, y); };

    // A free point shows "canvas_colour".
    EXPECT_EQ (px (1320, 20), juce::Colour (0xff203040));

    // The container covers canvas (100, 1000)-(900, 1600): editor (50, 500)-(450, 800);
    // "colour_back" at its top, "colour_back2" at its bottom (angle 270).
    const auto top = px (100, 501), bottom = px (100, 798);
    EXPECT_GT (top.getRed(), 240);
    EXPECT_LT (top.getBlue(), 15);
    EXPECT_LT (bottom.getRed(), 15);
    EXPECT_GT (bottom.getBlue(), 240);
    // Outside it, just left of its edge, the canvas again.
    EXPECT_EQ (px (45, 600), juce::Colour (0xff203040));

    // The knob covers canvas (2200, 700)-(2300, 800): editor (1100, 350)-(1150, 400).
    // Its corona (green, 16 wide) passes the top of its circle.
    const auto corona = px (1125, 352);
    EXPECT_GT (corona.getGreen(), 200);
    EXPECT_LT (corona.getRed(), 60);
    EXPECT_EQ (px (1125, 340), juce::Colour (0xff203040));
}
} // namespace

namespace
{
// The placeholder browser floats over the face and the scope at the browser's inset.
TEST (FacePixels, BrowserCoversTheFaceInsideItsInset)
{
    test::ScopedSettingsHome home;
    auto processor = test::makeEditorProcessor (test::facePatch());
    auto editor = test::makeEditor (*processor);
    editor->setSize (1350, 900);
    editor->openPatchBrowser();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true);
    test::ViewSnapshot::save (image, "editor-browser-0.5");
    auto px = [&image] (int x, int y) { return test::ViewSnapshot::pixel (image, x, y); };

    // Canvas (54, 133, 2592, 1404) at 0.5: (27, 66) to (1323, 768). The row is
    // below the reflection's sheen, so the bare canvas shows left of the inset.
    EXPECT_EQ (px (20, 500), juce::Colour (0xff203040));
    EXPECT_NE (px (40, 500), juce::Colour (0xff203040));
    EXPECT_EQ (px (100, 700), juce::Colour (0xff202020));
    EXPECT_GT (px (100, 790).getBlue(), 200); // the container below the panel
    EXPECT_EQ (px (100, 700), px (700, 300)); // the same panel over the container and the scope's place
}
} // namespace
