/*
 * Drives the button and bang views through their model objects and checks the recorded drawing
 * calls as numbers rather than pixels. A case builds a Button, Bang or Strip from attribute text,
 * changes the value or sends mouse events, then draws and looks at the calls. Drawing is a step of
 * its own: an animated strip moves on as it is painted, so the number and order of draws matter.
 * Timers are fired by hand through timerCallback() instead of being waited for. The last group
 * makes the changes as if on the audio thread and pumps the message queue before it looks at the
 * result.
 */
#include "ControlViewFixture.h"
#include "objects/control/SimpleControls.h"
#include "objects/control/SimpleTextControls.h"
#include "views/BangUI.h"
#include "views/ButtonUI.h"
#include "views/juceTimer.h"
#include "ViewSnapshot.h"
#include "AllocationGuard.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Button = test::ControlView<SimpleButtonUI, ButtonUI>;
using Bang = test::ControlView<SimpleBangUI, BangUI>;

TEST (ButtonUI, GetUIBuildsTheButtonOnceWithItsDefaults)
{
    Button b ("buttonui", 24, 24, "trigger=\"2\"");
    // The fixture already holds the view, so this is a repeated request and must give back the
    // same host rather than build another.
    EXPECT_EQ (b.object->getUI(), b.view->getHost());
    EXPECT_EQ (b.object->getAttribute ("image_frames"), "2");
    EXPECT_EQ (b.object->getAttribute ("gradient_color"), "ffffff88");
    EXPECT_EQ (b.object->getAttribute ("top_hl_active_color"), "ffcccc");
    EXPECT_EQ (b.object->getAttribute ("trigger"), "2");
    EXPECT_FLOAT_EQ (b.view->trigger, 2.0f);
    EXPECT_TRUE (b.view->gradientRadial);
}

//==============================================================================
struct ClickCase
{
    const char* name;
    const char* attributes;
    // The object's value after mouse down and after mouse up, for a click that starts from 0.
    float afterPress, afterRelease;
};

void PrintTo (const ClickCase& c, std::ostream* os) { *os << c.name; }

class ButtonClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P (ButtonClick, ActsAndTellsTheHost)
{
    Button b ("buttonui", 24, 24, std::string ("parameter=\"gain\", ") + GetParam().attributes);
    test::HostParameter host (b);
    b.send (0.0f);
    // Drops whatever the send above logged, so the values read later belong to the click. The
    // gestures are not cleared, so the exact list compared below also shows that send() opens no
    // gesture.
    host.log.values.clear();

    b.view->onMouseDown ({ 5, 5 }, 1);
    EXPECT_FLOAT_EQ (b.object->getValue(), GetParam().afterPress);
    // Pressing sets pressedValue in all four rows, even where the object's value stays as it was.
    EXPECT_TRUE (b.view->pressedValue == 1.0f);
    b.view->onMouseUp ({ 5, 5 });
    EXPECT_FLOAT_EQ (b.object->getValue(), GetParam().afterRelease);
    EXPECT_TRUE (b.view->pressedValue == 0.0f);

    EXPECT_EQ (host.log.gestures, (std::vector<bool> { true, false }));
    // The action pushes the parameter's normalised value to the host, once per click.
    ASSERT_FALSE (host.log.values.empty());
    // In the two trigger rows the value never leaves 0, yet the host must still have been sent
    // that 0.
    EXPECT_FLOAT_EQ (host.log.values.back(), GetParam().afterRelease);
}

INSTANTIATE_TEST_SUITE_P (Table, ButtonClick, ::testing::Values (
    ClickCase { "ToggleOnRelease", "mouse_down=\"0\"", 0.0f, 1.0f },
    ClickCase { "ToggleOnPress", "mouse_down=\"1\"", 1.0f, 1.0f },
    ClickCase { "TriggerOneKeepsTheValue", "trigger=\"1\"", 0.0f, 0.0f },
    ClickCase { "TriggerTwoKeepsTheValue", "trigger=\"2\"", 0.0f, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ButtonUI, ASecondClickTogglesBack)
{
    Button b ("buttonui", 24, 24, "value=\"0\"");
    for (float expected : { 1.0f, 0.0f, 1.0f })
    {
        b.view->onMouseDown ({ 5, 5 }, 1);
        b.view->onMouseUp ({ 5, 5 });
        EXPECT_FLOAT_EQ (b.object->getValue(), expected);
    }
}

/** The fill colour used for the body (the last drawRoundRect filled). */
std::vector<double> bodyColour (Button& b)
{
    std::vector<double> colour;

    // Walks the calls in drawing order, remembers the latest fill colour and returns it at the
    // first drawRoundRect whose last number is kDrawFilled. An empty result means that no filled
    // rectangle was drawn.
    for (const auto& c : b.draw())
    {
        if (c.name == "setFillColor")
            colour = c.numbers;
        if (c.name == "drawRoundRect" && c.numbers.back() == kDrawFilled)
            return colour;
    }

    return {};
}

TEST (ButtonUI, ABangButtonShowsItsOnLookWhileHeld)
{
    // With trigger 1 a click leaves the value alone, so the change of colour can only come from
    // the pressed state.
    Button b ("buttonui", 24, 24, "trigger=\"1\", colour_fore=\"ff0000\", colour_back=\"0000ff\"");
    EXPECT_EQ (bodyColour (b), (std::vector<double> { 0, 0, 255, 255 }));
    b.view->onMouseDown ({ 5, 5 }, 1);
    EXPECT_EQ (bodyColour (b), (std::vector<double> { 255, 0, 0, 255 }));
    b.view->onMouseUp ({ 5, 5 });
    EXPECT_EQ (bodyColour (b), (std::vector<double> { 0, 0, 255, 255 }));
}

TEST (ButtonUI, TopHighlightLeavesABandAboveTheBody)
{
    Button b ("buttonui", 24, 24, "top_highlight=\"1\", top_highlight_size=\"4\", frame_width=\"2\"");
    const auto rects = b.named ("drawRoundRect");
    ASSERT_EQ (rects.size(), 3u); // highlight, frame, body
    // Rectangles are x, y, width, height with y upwards. The frame's line of width 2 is centred 1
    // inside the 24 x 24 view, which gives 22 x 22, and the inside starts at 2 and is 20 wide. The
    // highlight takes all 20 of the height, while the body gives up 4 and covers y 2 to 18, so the
    // band shows from 18 to 22.
    EXPECT_EQ (test::rectOf (rects[0]), (std::vector<double> { 2, 2, 20, 20 }));
    EXPECT_EQ (test::rectOf (rects[1]), (std::vector<double> { 1, 1, 22, 22 }));
    EXPECT_EQ (test::rectOf (rects[2]), (std::vector<double> { 2, 2, 20, 16 }));
}

TEST (ButtonUI, GradientsFillTheBodyWithTheirFlagAndAngle)
{
    Button b ("buttonui", 24, 24, "gradient=\"1\", fore_gradient=\"1\", gradient_radial=\"0\", gradient_angle=\"90\", "
                                  "gradient_color=\"ff0000\", fore_gradient_color=\"00ff00\", value=\"0\"");

    for (float value : { 0.0f, 1.0f })
    {
        b.send (value);
        const auto gradients = b.named ("drawGradientInGraphicsPath");
        ASSERT_EQ (gradients.size(), 1u);
        // radial, angle, style, then the stops
        const auto& n = gradients[0].numbers;
        EXPECT_EQ (std::vector<double> (n.begin(), n.begin() + 3), (std::vector<double> { 0, 90, kDrawFilled }));
        // The first stop starts at index 3 with its red, so index 4 is its green: 0 fits ff0000
        // while off and 255 fits 00ff00 while on. That one number tells which gradient colour was
        // chosen.
        EXPECT_EQ (n[4], value == 0.0f ? 0.0 : 255.0); // the first stop's green
    }
}

TEST (ButtonUI, WithoutAnImageTheFrameHeightIsTheViewHeight)
{
    Button b ("buttonui", 30, 24, "image_frames=\"2\"");
    // Dividing by the two frames would give 12; with no bitmap the frame count must not shrink the
    // height.
    EXPECT_FLOAT_EQ (b.view->frameHeight, 24.0f);
}

//==============================================================================
/** A button with a strip of frames 20 high, 20 wide. */
struct Strip
{
    Strip (int frames, const std::string& attributes)
        : b ("buttonui", 20, 20, "image_frames=\"" + std::to_string (frames) + "\", " + attributes)
    {
        // The bitmap goes in before the refresh, so that whatever the view derives from its
        // attributes is worked out with the strip present. Four frames make a strip 80 high.
        b.view->bitmap = std::make_unique<CBitmap> ("strip.png", CPoint { 20.0, 20.0 * frames });
        b.view->refreshAttributes();
    }

    /** The frame the next paint shows. */
    int frame()
    {
        // Number 5 is the y offset into the strip, so 60 means frame 3, and -1 means that not
        // exactly one bitmap was drawn. Asking for the frame paints, which also moves a running
        // animation on by one step; call it once per expected step.
        const auto bitmaps = b.named ("drawBitmap");
        return bitmaps.size() == 1 ? (int) (bitmaps[0].numbers[5] / 20.0) : -1;
    }

    /** The timer fires: the test stands in for the 16 ms wait. */
    bool tick()
    {
        // Read before the callback, which stops a one-shot timer. The callback runs either way, so
        // a false result means that the last paint had not asked for another step.
        const bool running = b.view->timer->isTimerRunning();
        b.view->timer->timerCallback();
        return running;
    }

    Button b;
};

TEST (ButtonUI, DefaultStripShowsTheFrameOfTheValue)
{
    Strip s (2, "value=\"0\"");
    EXPECT_FLOAT_EQ (s.b.view->frameHeight, 20.0f);
    EXPECT_EQ (s.frame(), 0);
    s.b.send (1.0f);
    EXPECT_EQ (s.frame(), 1);
}

TEST (ButtonUI, OffsetAndReactPickOneOfFourFrames)
{
    Strip s (4, "image_value_offset=\"2\", image_react=\"1\", value=\"0\"");
    // The frame is the value times the offset 2, plus 1 while the mouse is over the button. The
    // four states below give 0, 1, 2 + 1 = 3 and 2.
    EXPECT_EQ (s.frame(), 0);
    s.b.view->onMouseEntered();
    EXPECT_EQ (s.frame(), 1);
    s.b.send (1.0f);
    EXPECT_EQ (s.frame(), 3);
    s.b.view->onMouseExited();
    EXPECT_EQ (s.frame(), 2);
}

TEST (ButtonUI, HoverStepsTheInvertedAnimationOneFramePerTimerCallback)
{
    Strip s (5, "image_frames_animate=\"1\", image_frames_invert=\"1\", image_react=\"1\", value=\"0\"");
    EXPECT_EQ (s.frame(), 4); // inverted frame 0
    EXPECT_FALSE (s.tick());

    s.b.view->onMouseMoved ({ 3, 3 });
    for (int step = 1; step <= 4; ++step)
    {
        // The paint takes the step and starts the timer, and the callback stops it again until the
        // next paint. Inverted, step 1 of five frames shows frame 4 - 1 = 3.
        EXPECT_EQ (s.frame(), 4 - step);
        EXPECT_TRUE (s.tick()) << step;
        EXPECT_FALSE (s.b.view->timer->isTimerRunning());
    }

    EXPECT_EQ (s.frame(), 0); // at rest: no timer
    EXPECT_FALSE (s.tick());

    s.b.view->onMouseExited();
    // Leaving runs the same steps backwards, so the strip shows frames 1, 2, 3 and 4.
    for (int step = 3; step >= 0; --step)
    {
        EXPECT_EQ (s.frame(), 4 - step);
        EXPECT_TRUE (s.tick());
    }

    EXPECT_EQ (s.frame(), 4);
    EXPECT_FALSE (s.tick());
}

TEST (ButtonUI, AnimationRunsUpAndBackDownFromTheMiddle)
{
    Strip s (8, "image_frames_animate=\"1\", value=\"0\"");
    s.b.send (1.0f);

    for (int expected = 1; expected <= 7; ++expected)
    {
        EXPECT_EQ (s.frame(), expected);
        s.tick();
    }

    EXPECT_EQ (s.frame(), 7);
    EXPECT_FALSE (s.tick());

    // Off after three steps of a new run up: back down from frame 3.
    s.b.send (0.0f);
    // Seven paints take the strip from frame 7 down to 0, so the next run starts from rest.
    for (int i = 0; i < 7; ++i)
        s.frame();
    s.b.send (1.0f);
    // No tick between these paints: painting alone moves the animation.
    EXPECT_EQ (s.frame(), 1);
    EXPECT_EQ (s.frame(), 2);
    EXPECT_EQ (s.frame(), 3);
    s.b.send (0.0f);
    EXPECT_EQ (s.frame(), 2);
    EXPECT_EQ (s.frame(), 1);
    EXPECT_EQ (s.frame(), 0);
    // A second 0 shows that the run stops at the first frame and does not go below it.
    EXPECT_EQ (s.frame(), 0);
}

TEST (ButtonUI, HorizontalStripShowsTheHalfOfTheValue)
{
    Button b ("buttonui", 20, 20, "horizontal=\"1\", value=\"1\"");
    b.view->bitmap = std::make_unique<CBitmap> ("pair.png", CPoint { 40.0, 20.0 });
    const auto bitmaps = b.named ("drawBitmap");
    ASSERT_EQ (bitmaps.size(), 1u);
    // Reading from index 4 gives the source part of the strip. The 40-wide bitmap holds two
    // 20-wide halves, and value 1 takes the right one, from x 20.
    EXPECT_EQ (test::rectOf (bitmaps[0], 4), (std::vector<double> { 20, 0, 20, 20 }));
}

//==============================================================================
std::vector<std::vector<double>> ellipseColours (Bang& b)
{
    std::vector<std::vector<double>> colours;
    std::vector<double> fill;

    // A fill colour stays in force until the next setFillColor, so each ellipse is paired with the
    // latest one. The result is empty when no ellipse was drawn.
    for (const auto& c : b.draw())
    {
        if (c.name == "setFillColor")
            fill = c.numbers;
        if (c.name == "drawEllipse")
            colours.push_back (fill);
    }

    return colours;
}

const std::vector<double> green { 0x80, 0xff, 0, 255 };
const std::vector<double> idle { 0x22, 0x22, 0x22, 255 };

TEST (BangUI, FlashesUntilItsTimerFires)
{
    Bang b ("bangui", 20, 20, "");
    EXPECT_EQ (b.view->flashTimer->interval, 200);
    EXPECT_FALSE (b.view->flashTimer->repeat);
    EXPECT_EQ (b.view->flashTimer->attribute, "val");

    EXPECT_EQ (ellipseColours (b), (std::vector<std::vector<double>> { idle }));
    b.object->bang (0);
    EXPECT_EQ (b.object->getAttribute ("val"), "1");
    EXPECT_EQ (ellipseColours (b), (std::vector<std::vector<double>> { green }));
    EXPECT_TRUE (b.view->flashTimer->isTimerRunning());

    b.view->flashTimer->timerCallback();
    EXPECT_FALSE (b.view->flashTimer->isTimerRunning());
    EXPECT_EQ (b.object->getAttribute ("val"), "");
    EXPECT_EQ (ellipseColours (b), (std::vector<std::vector<double>> { idle }));
    // Painting the idle look must not start the timer again.
    EXPECT_FALSE (b.view->flashTimer->isTimerRunning());
}

TEST (BangUI, ASecondBangRestartsTheFlash)
{
    Bang b ("bangui", 20, 20, "");
    b.object->bang (0);
    // Paints the first flash, so that the second bang arrives in the middle of it.
    ellipseColours (b);
    b.object->bang (0);
    EXPECT_EQ (ellipseColours (b), (std::vector<std::vector<double>> { green }));
    EXPECT_TRUE (b.view->flashTimer->isTimerRunning());
    EXPECT_EQ (b.view->flashTimer->getTimerInterval(), 200);
}

TEST (BangUI, ATransparentForeShowsNoCircleAtRestButStillFlashes)
{
    // The last two digits are the alpha, here 0, so the resting circle is left out altogether
    // rather than drawn invisibly.
    Bang b ("bangui", 20, 20, "colour_fore=\"22222200\"");
    EXPECT_TRUE (ellipseColours (b).empty());
    b.view->onMouseDown ({ 5, 5 }, 1); // a click bangs the object
    EXPECT_EQ (ellipseColours (b), (std::vector<std::vector<double>> { green }));
    const auto ellipses = b.g.callsNamed ("drawEllipse");
    // The circle is inset by 2 on each side of the 20 x 20 view, which leaves 16.
    EXPECT_EQ (test::rectOf (ellipses[0]), (std::vector<double> { 2, 2, 16, 16 }));
}

struct TimerCase
{
    const char* name;
    bool repeat;
};

void PrintTo (const TimerCase& c, std::ostream* os) { *os << c.name; }

class JuceTimerTick : public ::testing::TestWithParam<TimerCase> {};

TEST_P (JuceTimerTick, ClearsTheAttribute)
{
    test::ViewModel model;
    // The timer keeps a pointer to the model, so the model is declared first and destroyed last.
    juceTimer timer (&model, 50, GetParam().repeat, "val");

    // The second round shows that a one-shot timer can be started again after it has stopped.
    for (int tick = 0; tick < 2; ++tick)
    {
        model.setAttribute ("val", "1");
        timer.startTimer (timer.interval);
        timer.timerCallback();
        EXPECT_EQ (model.getAttribute ("val"), "");
        EXPECT_EQ (timer.isTimerRunning(), GetParam().repeat);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, JuceTimerTick, ::testing::Values (TimerCase { "OneShotStops", false },
                                                                   TimerCase { "RepeatingKeepsRunning", true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace

namespace
{
// Values and bangs may arrive on the audio thread: they reach the views through
// the non-locking request, without allocating there, and show after the message
// thread serves it.
TEST (ButtonViewsFromTheAudioThread, ABangFlashesAfterTheMessageThreadServesIt)
{
    Bang b ("bangui", 20, 20, "");
    // The first bang may allocate, so it happens before counting. Firing the timer and pumping
    // then bring the attribute back to empty, the state the check below relies on.
    b.object->bang (0); // warm up
    b.view->flashTimer->timerCallback();
    test::pumpMessages();

    EXPECT_EQ (test::allocationsOnAudioThread ([&] { b.object->bang (0); }), 0);
    // The bang has only left a request so far; the attribute changes when the message thread
    // serves it.
    EXPECT_EQ (b.object->getAttribute ("val"), "");
    test::pumpMessages();
    EXPECT_EQ (b.object->getAttribute ("val"), "1");
    EXPECT_EQ (ellipseColours (b), (std::vector<std::vector<double>> { green }));
}

TEST (ButtonViewsFromTheAudioThread, AButtonValueShowsAfterTheMessageThreadServesIt)
{
    Button b ("buttonui", 20, 20, "value=\"0\"");
    // Goes through both values and ends at 0, so the 1 sent below is a real change.
    b.send (1.0f); // warm up
    b.send (0.0f);
    test::pumpMessages();

    const float on = 1.0f;
    EXPECT_EQ (test::allocationsOnAudioThread ([&] { b.object->floatvalue (0, &on); }), 0);
    test::pumpMessages();
    EXPECT_FLOAT_EQ (b.object->getFloatAttribute ("value"), 1.0f);
}
} // namespace
