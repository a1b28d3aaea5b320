/*
 * Builds a patch with a single container for each case and checks its view by the host's size, by
 * recorded drawing calls and, at the end, by real pixels. The helper loads the patch, asks for the
 * UI and points the view's drawing at a recorder; a draw then paints once and leaves its calls
 * there. Some attributes act at the next paint while others are fixed early, so the order of
 * setting, refreshing and drawing matters.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "ViewSnapshot.h"
#include "engine/SimpleObjectController.h"
#include "objects/control/SimpleContainer.h"
#include "views/ContainerUI.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <gtest/gtest.h>

namespace
{
/** One container of a loaded patch with its view drawing on a recording fake. */
struct Container
{
    explicit Container (const std::string& attributes)
    {
        // The opening and the closing line together make one empty container, which becomes object
        // 0.
        controller = test::loadPatch ({ "{ name=\"container\", " + attributes + ",", "}" });
        object = controller->getObjects().at (0);
        host = object->getUI();
        view = dynamic_cast<ContainerUI*> (object->getView());
        // A constructor cannot use ASSERT, so a failed cast leaves view null here for the test to
        // check. draw() needs it to be set.
        if (view != nullptr)
        {
            view->drawing = &g;
            // The recorder takes the view's size, so shapes fitted to the drawing area match the
            // window.
            g.size = view->size;
        }
    }

    std::vector<test::GraphicsCall> draw()
    {
        // Clearing first means that counts and indices refer to a single paint.
        g.clear();
        view->drawRect ({});
        return g.calls;
    }

    std::unique_ptr<SimpleObjectController> controller;
    // This and the two pointers below are not owned here and are not deleted by this struct.
    SimpleObject* object = nullptr;
    juce::Component* host = nullptr;
    ContainerUI* view = nullptr;
    test::RecordingGraphics g;
};

TEST (ContainerUI, GetUIMakesOneViewAndReturnsItsHost)
{
    Container c ("window_width=\"300\", window_height=\"200\"");
    ASSERT_NE (c.view, nullptr);
    EXPECT_EQ (c.host, c.view->getHost());
    EXPECT_EQ (c.object->getUI(), c.host);
    EXPECT_EQ (c.host->getWidth(), 300);
    EXPECT_EQ (c.host->getHeight(), 200);
}

TEST (ContainerUI, WindowSidesOfOneOrLessBecomeTwentyAndAreWrittenBack)
{
    struct Case { const char* attributes; int width, height; const char* widthText, *heightText; };
    // The rows cover 0, 1, a negative side and a missing one, all of which turn into 20, while 50
    // and 30 stay as given.
    for (const auto& c : { Case { "window_width=\"0\", window_height=\"50\"", 20, 50, "20", "50" },
                           Case { "window_width=\"1\", window_height=\"-4\"", 20, 20, "20", "20" },
                           Case { "window_height=\"30\"", 20, 30, "20", "30" } })
    {
        SCOPED_TRACE (c.attributes);
        Container container (c.attributes);
        EXPECT_EQ (container.host->getWidth(), c.width);
        EXPECT_EQ (container.host->getHeight(), c.height);
        EXPECT_EQ (container.object->getAttribute ("window_width"), c.widthText);
        EXPECT_EQ (container.object->getAttribute ("window_height"), c.heightText);
    }
}

TEST (ContainerUI, GradientBackgroundInTheRoundedRectangle)
{
    Container c ("window_width=\"100\", window_height=\"80\", draw_background=\"1\", draw_frame=\"0\", "
                 "colour_back=\"111111\", colour_back2=\"444444\", round_rect=\"6\"");
    c.draw();
    const auto names = c.g.names();
    // Comparing the whole list also proves that no frame is drawn when draw_frame is 0.
    EXPECT_EQ (names, (std::vector<std::string> { "getRect", "beginGraphicsPath", "addRoundRect", "closeSubpath", "drawGradientInGraphicsPath" }));

    const auto rect = c.g.callsNamed ("addRoundRect").at (0).numbers;
    EXPECT_EQ (rect, (std::vector<double> { 0, 0, 100, 80, 6 }));

    // Not radial, angle 270, filled; two colours: back, then back2.
    const auto gradient = c.g.callsNamed ("drawGradientInGraphicsPath").at (0).numbers;
    EXPECT_EQ (gradient, (std::vector<double> { 0, 270, 1, 0x11, 0x11, 0x11, 255, 0x44, 0x44, 0x44, 255 }));
}

TEST (ContainerUI, FrameIsInsetByHalfItsWidth)
{
    Container c ("window_width=\"100\", window_height=\"80\", draw_background=\"0\", draw_frame=\"1\", "
                 "frame_width=\"2\", colour_frame=\"ff0000\", round_rect=\"5\"");
    c.draw();
    const auto frame = c.g.callsNamed ("drawRoundRect");
    ASSERT_EQ (frame.size(), 1u);
    // A line of width 2 reaches 1 to either side, so the rectangle starts at 1 and measures 100 -
    // 2 by 80 - 2 to keep the stroke inside the view. Then come the radius 5 and the style 0, an
    // outline where 1 would fill.
    EXPECT_EQ (frame[0].numbers, (std::vector<double> { 1, 1, 98, 78, 5, 0 }));
    EXPECT_EQ (c.g.callsNamed ("setLineWidth").at (0).numbers, (std::vector<double> { 2 }));
}

TEST (ContainerUI, HideHidesTheHostAtTheNextPaint)
{
    Container c ("window_width=\"100\", window_height=\"80\"");
    // A JUCE component starts out invisible, so it is shown first; otherwise the checks for hiding
    // would prove nothing.
    c.host->setVisible (true);
    c.object->setAttribute ("hide", "1");
    EXPECT_TRUE (c.host->isVisible());

    c.draw();
    EXPECT_FALSE (c.host->isVisible());

    c.object->setAttribute ("hide", "0");
    c.draw();
    EXPECT_TRUE (c.host->isVisible());
}

TEST (ContainerUI, CornerRadiusAndSecondColourAreReadOnlyOnce)
{
    Container c ("window_width=\"100\", window_height=\"80\", draw_background=\"1\", draw_frame=\"0\", round_rect=\"6\", "
                 "colour_back2=\"444444\"");
    c.object->setAttribute ("round_rect", "30");
    c.object->setAttribute ("colour_back2", "ffffff");
    // Even an explicit refresh must keep the radius 6 and the colour 444444 that the view was
    // built with.
    c.view->refreshAttributes();
    c.draw();
    EXPECT_EQ (c.g.callsNamed ("addRoundRect").at (0).numbers.back(), 6);
    // Three leading numbers and the four of the first colour come before it, so index 7 is the
    // second colour's red.
    EXPECT_EQ (c.g.callsNamed ("drawGradientInGraphicsPath").at (0).numbers.at (7), 0x44);
}

TEST (ContainerUI, PaintsTheGradientFromTopToBottom)
{
    Container c ("window_width=\"60\", window_height=\"40\", draw_background=\"1\", draw_frame=\"0\", "
                 "colour_back=\"ff0000\", colour_back2=\"0000ff\"");
    // Takes the recorder away, so that the view paints through its JUCE host and leaves real
    // pixels.
    c.view->drawing = nullptr;
    test::ViewSnapshot snapshot (*KestroGraphicsJUCEInterface::of (c.view), 200, 200);
    const auto image = snapshot.take();
    // The limit is 240 rather than 255 because the blend has already begun within the row: the
    // middle of row 0 is 0.5 / 40 of the way down, which leaves red at about 252.
    EXPECT_GT (test::ViewSnapshot::pixel (image, 30, 0).getRed(), 240);
    EXPECT_GT (test::ViewSnapshot::pixel (image, 30, 39).getBlue(), 240);
}
} // namespace
