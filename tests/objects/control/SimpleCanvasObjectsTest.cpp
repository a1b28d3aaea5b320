/*
 * Tests the objects that set the canvas height, width and image name from inside a patch. Each
 * test sends a value into one of them and reads the result in two places: the controller's header
 * properties, and the size, aspect and call counts kept by a fake editor. Tests that need the
 * editor attach it with setEditor and detach it before they end. Values sent from another thread
 * take effect only once the messages are pumped.
 */
#include "AllocationGuard.h"
#include "MessagePump.h"
#include "PatchHarness.h"
#include "engine/SimpleObjectController.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
/** An editor link that keeps a size and records what the canvas objects ask of it. */
struct EditorFake final : SimpleEditorLink
{
    void storeVariable (const std::string&, const std::string&) override {}
    void openPatchBrowser() override {}
    void closePatchBrowser() override {}
    void savePatchBrowser (const std::string&) override {}
    int getEditorWidth() const override { return width; }
    int getEditorHeight() const override { return height; }
    void resizeEditor (int w, int h, double ratio) override
    {
        width = w;
        height = h;
        aspect = ratio;
        ++resizes;
    }
    void repaintEditor() override { ++repaints; }

    // Half of the fixture's 2700 by 1800 canvas, so the editor starts at a scale of 0.5.
    int width = 1350, height = 900;
    double aspect = 1.5;
    int resizes = 0, repaints = 0;
};

struct Canvas : ::testing::Test
{
    std::unique_ptr<SimpleObjectController> controller = test::loadPatch ({
        "! canvas_ui_height=\"1800\", canvas_ui_width=\"2700\",",
        "+ name=\"changeuiheight\",",
        "+ name=\"changeuiwidth\",",
        "+ name=\"changeuiimage\",",
    });
    EditorFake editor;

    SimpleObject& height() { return *controller->getObjects().at (0); }
    SimpleObject& width() { return *controller->getObjects().at (1); }
    SimpleObject& image() { return *controller->getObjects().at (2); }
    std::string header (const char* key) { return controller->getHeaderProperty (key); }
    void send (SimpleObject& o, float v) { o.floatvalue (0, &v); }
};

TEST_F (Canvas, SizesBelowTwentyBecomeTwentyInSixDecimals)
{
    struct Case { float in; const char* stored; };
    // 5 and -3 both end at the floor of 20, while 20.5 keeps its fraction.
    for (const auto& c : { Case { 5.0f, "20.000000" }, Case { -3.0f, "20.000000" }, Case { 648.0f, "648.000000" },
                           Case { 20.5f, "20.500000" } })
    {
        SCOPED_TRACE (c.in);
        send (height(), c.in);
        EXPECT_EQ (header ("canvas_ui_height"), c.stored);
        send (width(), c.in);
        EXPECT_EQ (header ("canvas_ui_width"), c.stored);
    }
}

TEST_F (Canvas, WithoutAnEditorOnlyThePropertyChanges)
{
    send (width(), 1000.0f);
    EXPECT_EQ (header ("canvas_ui_width"), "1000.000000");
    EXPECT_EQ (header ("canvas_ui_height"), "1800");
    EXPECT_EQ (editor.resizes, 0);
}

TEST_F (Canvas, EditorKeepsItsScaleThroughHeightThenWidth)
{
    controller->setEditor (&editor);
    // The old 1800 is shown at 900, a scale of 0.5, so 1200 becomes 600; the width stays 1350 and
    // the aspect is 1350 / 600 = 2.25.
    send (height(), 1200.0f);
    EXPECT_EQ (editor.width, 1350);
    EXPECT_EQ (editor.height, 600);
    EXPECT_DOUBLE_EQ (editor.aspect, 2.25);

    send (width(), 1800.0f);
    EXPECT_EQ (editor.width, 900);
    EXPECT_EQ (editor.height, 600);
    EXPECT_DOUBLE_EQ (editor.aspect, 1.5);
    // The editor member is declared after the controller and so is destroyed first; detaching
    // keeps the controller from being left with a pointer to it.
    controller->setEditor (nullptr);
}

TEST_F (Canvas, AnOldSideOfZeroKeepsTheCurrentScale)
{
    // An old height of 0 would make the scale 900 / 0, so it has to come from the other side: 1350
    // / 2700 = 0.5.
    controller->setHeaderProperty ("canvas_ui_height", "0");
    controller->setEditor (&editor);
    send (height(), 1200.0f); // the width, 2700, shows the scale 0.5
    EXPECT_EQ (editor.width, 1350);
    EXPECT_EQ (editor.height, 600);
    EXPECT_EQ (header ("canvas_ui_height"), "1200.000000");
    controller->setEditor (nullptr);
}

TEST_F (Canvas, ValuesFromAnotherThreadReachTheEditorOnTheMessageThread)
{
    controller->setEditor (&editor);
    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (send (height(), 1200.0f); image().stringvalue (0, "Other.png"));
    // Before the pump neither the editor nor the header may have changed; 1800 is still the loaded
    // text.
    EXPECT_EQ (editor.resizes, 0);
    EXPECT_EQ (header ("canvas_ui_height"), "1800");

    test::pumpMessages();
    EXPECT_EQ (editor.resizes, 1);
    EXPECT_EQ (editor.height, 600);
    EXPECT_EQ (header ("canvas_image"), "Other.png");
    EXPECT_EQ (editor.repaints, 1);
    controller->setEditor (nullptr);
}

TEST_F (Canvas, ImageNameIsStoredAndTheEditorRepainted)
{
    image().stringvalue (0, "Backdrop.png");
    EXPECT_EQ (header ("canvas_image"), "Backdrop.png");
    EXPECT_EQ (editor.repaints, 0);

    controller->setEditor (&editor);
    image().stringvalue (0, "Other.png");
    EXPECT_EQ (header ("canvas_image"), "Other.png");
    EXPECT_EQ (editor.repaints, 1);
    controller->setEditor (nullptr);
}
} // namespace
