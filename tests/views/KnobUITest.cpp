/*
 * Follows a knob from its picture to the host: the arcs, handle and tick lines it draws for a
 * value, how drags, wheel and clicks move that value, and what a host parameter hears of it. The
 * Knob fixture loads one parameter and one knob and draws on a 30 x 30 fake, so the centre is (15,
 * 15) and y grows upwards. Mouse calls go to the view, which moves the object; with a host
 * parameter attached, a press opens a gesture, drags report values and the release closes it. The
 * last test needs a real window and a second thread, to show that a value set elsewhere waits for
 * the message thread.
 */
#include "MessagePump.h"
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/KFParameter.h"
#include "engine/SimpleObjectController.h"
#include "objects/control/SimpleControls.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/KnobUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <functional>
#include <thread>

namespace
{
/** One knob of a loaded patch with its view drawing on a recording fake of 30 x 30. */
struct Knob
{
    // The attributes are pasted into the object's line with a comma added after them, so they are
    // passed with commas between the pairs and none at the end.
    explicit Knob (const std::string& attributes)
    {
        controller = test::loadPatch ({ "- gain 0.250000 0.000000 1.000000 0 Gain",
                                        "+ name=\"knobui\", size_width=\"30\", size_height=\"30\", " + attributes + "," });
        object = dynamic_cast<SimpleKnobUI*> (controller->getObjects().at (0));
        object->getUI();
        view = dynamic_cast<KnobUI*> (object->getView());
        view->drawing = &g;
        g.size = { 30.0, 30.0 };
        view->init();
    }

    std::vector<test::GraphicsCall> draw()
    {
        // Clearing first limits the result to the calls of a single draw.
        g.clear();
        view->drawRect ({});
        return g.calls;
    }

    // Draws again before filtering, so an attribute set just before the call already shows.
    // Calling g.callsNamed() directly looks at the last draw instead.
    std::vector<test::GraphicsCall> named (const std::string& name)
    {
        draw();
        return g.callsNamed (name);
    }

    // The two pointers below lead into what this controller loaded; they own nothing.
    std::unique_ptr<SimpleObjectController> controller;
    SimpleKnobUI* object = nullptr;
    KnobUI* view = nullptr;
    test::RecordingGraphics g;
};

TEST (KnobUI, GetUIBuildsTheKnobOnceWithItsDefaults)
{
    Knob knob ("number=\"0.5\", sensitivity=\"350\"");
    // The fixture has already called getUI() once. Further calls must return the same host, or the
    // view pointer kept by the fixture would belong to a replaced one.
    auto* host = knob.object->getUI();
    EXPECT_EQ (host, knob.view->getHost());
    EXPECT_EQ (knob.object->getUI(), host);
    EXPECT_EQ (knob.object->getAttribute ("corona_startangle"), "225");
    EXPECT_EQ (knob.object->getAttribute ("colour_corona"), "ff0000");
    EXPECT_EQ (knob.object->getAttribute ("sensitivity"), "350"); // the patch's value wins
    EXPECT_TRUE (knob.view->resetOnDoubleClick);
    EXPECT_EQ (knob.view->startAngle, 225.0f);
    // The sweep runs clockwise from the start angle, so it ends at 225 - 270 = -45 degrees.
    EXPECT_EQ (knob.view->sweepAngle, 270.0f);
}

//==============================================================================
struct GeometryCase
{
    const char* name;
    const char* attributes;
    // A function rather than a list of numbers, because some rows change an attribute and draw a
    // second time.
    std::function<void (Knob&)> check;
};

void PrintTo (const GeometryCase& c, std::ostream* os) { *os << c.name; }

class KnobGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P (KnobGeometry, Draws)
{
    Knob knob (GetParam().attributes);
    GetParam().check (knob);
}

std::vector<double> arcAngles (Knob& k)
{
    std::vector<double> angles;

    // Lists start and end of each arc in drawing order, so two numbers are one arc and four are a
    // track with the value arc on top. The draw made here can be examined afterwards through k.g.
    for (const auto& c : k.named ("drawArc"))
    {
        angles.push_back (c.numbers[4]);
        angles.push_back (c.numbers[5]);
    }

    return angles;
}

// Angles are in degrees, counter-clockwise from the right, so 90 is straight up. A normalised
// value v lies at 225 - 270 * v: 0.5 gives 90 and 1 gives -45. In a range symmetric about zero the
// arc has one end at the top instead of at the start angle; -0.5 between -1 and 1 is v = 0.25, so
// its other end is 225 - 67.5 = 157.5.
INSTANTIATE_TEST_SUITE_P (Table, KnobGeometry, ::testing::Values (
    GeometryCase { "HalfPointsUp", "number=\"0.5\"", [] (Knob& k)
                   {
                       // This also makes the draw from which the handle's lines are read below, so
                       // it has to come first.
                       EXPECT_EQ (arcAngles (k), (std::vector<double> { 225.0, 90.0 }));
                       // The handle runs from radius 15 - 2 to radius 2, straight up from the centre (15, 15).
                       const auto moves = k.g.callsNamed ("moveTo");
                       const auto lines = k.g.callsNamed ("lineTo");
                       ASSERT_EQ (moves.size(), 1u);
                       ASSERT_EQ (lines.size(), 1u);
                       // With the handle straight up, x stays at 15, and y runs from 15 + 13 = 28
                       // down to 15 + 2 = 17.
                       EXPECT_NEAR (moves[0].numbers[0], 15.0, 1e-9);
                       EXPECT_NEAR (moves[0].numbers[1], 28.0, 1e-9);
                       EXPECT_NEAR (lines[0].numbers[0], 15.0, 1e-9);
                       EXPECT_NEAR (lines[0].numbers[1], 17.0, 1e-9);
                   } },
    GeometryCase { "SymmetricRangeAtZeroHasAnEmptyCoronaAtTheTop", "min=\"-1\", max=\"1\", number=\"0\"",
                   [] (Knob& k) { EXPECT_EQ (arcAngles (k), (std::vector<double> { 90.0, 90.0 })); } },
    GeometryCase { "SymmetricRangeAtOneCoversTheRightHalf", "min=\"-1\", max=\"1\", number=\"1\"",
                   [] (Knob& k) { EXPECT_EQ (arcAngles (k), (std::vector<double> { 90.0, -45.0 })); } },
    GeometryCase { "ModeTwoOrdersTheEndsBelowTheMiddle", "draw_corona=\"2\", min=\"-1\", max=\"1\", number=\"-0.5\"",
                   [] (Knob& k) { EXPECT_EQ (arcAngles (k), (std::vector<double> { 157.5, 90.0 })); } },
    GeometryCase { "TrackUnderTheValue", "draw_corona_back=\"1\", number=\"0.5\"", [] (Knob& k)
                   {
                       // The track covers the whole sweep and comes first, so that the value arc
                       // is painted over it.
                       EXPECT_EQ (arcAngles (k), (std::vector<double> { 225.0, -45.0, 225.0, 90.0 }));
                   } },
    GeometryCase { "DrawModeTwoHasNoHandle", "value_draw_mode=\"2\", number=\"0.5\"",
                   [] (Knob& k) { EXPECT_TRUE (k.named ("lineTo").empty()); } },
    GeometryCase { "NoCoronaMeansNoArcsEvenWithTheTrack", "draw_corona=\"0\", draw_corona_back=\"1\"",
                   [] (Knob& k) { EXPECT_TRUE (arcAngles (k).empty()); } },
    GeometryCase { "BackgroundTwoIsADiscOnlyAtZero", "draw_background=\"2\", number=\"0\"", [] (Knob& k)
                   {
                       // Each call draws again, so the second check sees the changed number. Only
                       // filled ellipses count, which leaves out outlines.
                       auto filled = [&k]
                       {
                           int n = 0;
                           for (const auto& c : k.named ("drawEllipse"))
                               n += c.numbers[4] == kDrawFilled ? 1 : 0;
                           return n;
                       };
                       EXPECT_EQ (filled(), 1);
                       // A millionth above zero is enough to remove the disc, so a value merely
                       // close to zero does not count as zero.
                       k.object->setAttribute ("number", "0.000001");
                       EXPECT_EQ (filled(), 0);
                   } },
    GeometryCase { "OneTickLineSitsAtTheStart", "draw_lines_indic=\"1\", value_draw_mode=\"2\"", [] (Knob& k)
                   {
                       // Draw mode 2 leaves out the handle, whose moveTo would otherwise be
                       // counted among the tick lines.
                       const auto moves = k.named ("moveTo");
                       ASSERT_EQ (moves.size(), 1u);
                       // A single tick leaves no gap to spread the sweep over, so it stays at the
                       // start angle. At radius 10 it begins near (7.93, 7.93).
                       const double a = 225.0 * M_PI / 180.0;
                       EXPECT_NEAR (moves[0].numbers[0], 15.0 + 10.0 * std::cos (a), 1e-9);
                       EXPECT_NEAR (moves[0].numbers[1], 15.0 + 10.0 * std::sin (a), 1e-9);
                   } },
    GeometryCase { "ThreeTickLinesSpanTheSweep", "draw_lines_indic=\"3\", value_draw_mode=\"2\"", [] (Knob& k)
                   {
                       const auto moves = k.named ("moveTo");
                       // Three ticks have two gaps of 270 / 2 = 135 degrees, so they stand at 225,
                       // 90 and -45.
                       ASSERT_EQ (moves.size(), 3u);
                       EXPECT_NEAR (moves[1].numbers[0], 15.0, 1e-9); // the middle one points up
                       EXPECT_NEAR (moves[1].numbers[1], 25.0, 1e-9);
                   } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (KnobUI, AStripWithoutAFrameCountIsOneFrame)
{
    Knob knob ("image_frames=\"0\", number=\"0.7\"");
    // The bitmap is put in by hand, so no image has to be loaded. With a frame count of 0 the
    // height is not divided, and a value of 0.7 still shows the full 400.
    knob.view->bitmap = std::make_unique<CBitmap> ("strip.png", CPoint { 40.0, 400.0 });
    const auto bitmaps = knob.named ("drawBitmap");
    ASSERT_EQ (bitmaps.size(), 1u);
    // destination (4 numbers), then the source: the whole image
    EXPECT_EQ (std::vector<double> (bitmaps[0].numbers.begin() + 4, bitmaps[0].numbers.begin() + 8),
               (std::vector<double> { 0.0, 0.0, 40.0, 400.0 }));
}

//==============================================================================
/** Records what a host parameter hears. */
struct KnobParameterLog final : juce::AudioProcessorParameter::Listener
{
    // JUCE reports the value normalised; with the range 0 to 1 used below it equals the plain
    // value.
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    // true is the start of a gesture and false its end, so one finished drag leaves { true, false
    // }.
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
    std::vector<float> values;
    std::vector<bool> gestures;
};

struct KnobMouseCase
{
    const char* name;
    const char* attributes;
    // The view comes as its base type, so the rows use the entry points that route the mouse and
    // not the knob's own hooks.
    std::function<void (Knob&, KestroUIViewBase&)> act;
    float expected;
};

void PrintTo (const KnobMouseCase& c, std::ostream* os) { *os << c.name; }

class KnobMouse : public ::testing::TestWithParam<KnobMouseCase> {};

TEST_P (KnobMouse, MovesTheObject)
{
    Knob knob (GetParam().attributes);
    GetParam().act (knob, *knob.view);
    EXPECT_FLOAT_EQ (knob.object->getValue(), GetParam().expected);
}

// A drag adds its upward distance divided by the sensitivity, times the range: 175 / 350 = 0.5.
// The integer wheel row steps by the whole range, 5 - 10, which is clamped to 0.
INSTANTIATE_TEST_SUITE_P (Table, KnobMouse, ::testing::Values (
    KnobMouseCase { "HalfTheSensitivityUpIsTheMiddle", "sensitivity=\"350\", number=\"0\"",
                [] (Knob&, KestroUIViewBase& v) { v.onMouseDown ({ 10, 0 }, 1); v.onMouseDragged ({ 10, 175 }); }, 0.5f },
    KnobMouseCase { "FollowsThePressNotThePreviousDrag", "sensitivity=\"100\", number=\"0\"",
                [] (Knob&, KestroUIViewBase& v)
                {
                    // Both drags are measured from the press: the second gives 40 / 100 = 0.4,
                    // whereas adding the steps would give 0.7.
                    v.onMouseDown ({ 10, 0 }, 1);
                    v.onMouseDragged ({ 10, 30 });
                    v.onMouseDragged ({ 10, 40 });
                }, 0.4f },
    KnobMouseCase { "PastTheEndIsClampedByTheObject", "sensitivity=\"100\", number=\"0\"",
                [] (Knob& k, KestroUIViewBase& v)
                {
                    // 300 asks for 3 and is held at 1. No surplus is stored: 150 still asks for
                    // 1.5, and 80 gives 0.8 at once.
                    v.onMouseDown ({ 10, 0 }, 1);
                    v.onMouseDragged ({ 10, 300 });
                    EXPECT_FLOAT_EQ (k.object->getValue(), 1.0f);
                    v.onMouseDragged ({ 10, 150 }); // still beyond the range distance
                    EXPECT_FLOAT_EQ (k.object->getValue(), 1.0f);
                    v.onMouseDragged ({ 10, 80 });
                }, 0.8f },
    KnobMouseCase { "WheelLowersByATenth", "number=\"0.5\"",
                [] (Knob&, KestroUIViewBase& v) { EXPECT_TRUE (v.onScrollWheel ({ 0, 10 })); }, 0.4f },
    KnobMouseCase { "IntegerWheelStepsTheWholeRangeAndClamps", "integer=\"1\", min=\"0\", max=\"10\", number=\"5\"",
                [] (Knob&, KestroUIViewBase& v) { v.onScrollWheel ({ 0, 10 }); }, 0.0f },
    KnobMouseCase { "NoWheelWhilePressed", "number=\"0.5\"",
                [] (Knob&, KestroUIViewBase& v) { v.onMouseDown ({ 1, 1 }, 1); EXPECT_FALSE (v.onScrollWheel ({ 0, 10 })); }, 0.5f },
    KnobMouseCase { "NotMouseableIgnoresTheDrag", "mouseable=\"0\", number=\"0\"",
                [] (Knob&, KestroUIViewBase& v) { v.onMouseDown ({ 10, 0 }, 1); v.onMouseDragged ({ 10, 90 }); }, 0.0f },
    KnobMouseCase { "RightButtonChangesNothing", "number=\"0.3\"",
                [] (Knob&, KestroUIViewBase& v) { v.onRightMouseDown ({ 10, 0 }, 1); v.onMouseDragged ({ 10, 90 }); }, 0.3f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct SensitivityCase
{
    const char* attributes;
    double dragTo;   // pixels below the press
    float expected;
};

// Each row starts at 0.5 and adds distance / sensitivity. With 0 or 0.001 the divisor is 10, so 1
// gives 0.6 and -2 gives 0.3. -3 is widened too but keeps its sign, so 1 gives 0.4. For nan the
// divisor is 180 and 18 adds 0.1. An infinite sensitivity or an infinite lower end leaves the
// value where it was.
TEST (KnobUI, EveryDragStoresANumberWhateverTheSensitivity)
{
    // Below ten pixels for the whole range a drag takes ten; a sensitivity that is not
    // a number takes the default of 180.
    for (const auto& c : { SensitivityCase { "sensitivity=\"0\"", 0.0, 0.5f },
                           SensitivityCase { "sensitivity=\"0\"", 1.0, 0.6f },
                           SensitivityCase { "sensitivity=\"0\"", -2.0, 0.3f },
                           SensitivityCase { "sensitivity=\"0.001\"", 1.0, 0.6f },
                           SensitivityCase { "sensitivity=\"-3\"", 1.0, 0.4f },
                           SensitivityCase { "sensitivity=\"nan\"", 18.0, 0.6f },
                           SensitivityCase { "sensitivity=\"inf\"", 40.0, 0.5f },
                           SensitivityCase { "sensitivity=\"10\"", 3.0, 0.8f },
                           SensitivityCase { "sensitivity=\"100\", min=\"-inf\"", 10.0, 0.5f } })
    {
        // All rows run in one test, so the trace tells which of them failed.
        SCOPED_TRACE (std::string (c.attributes) + " drag " + std::to_string (c.dragTo));
        Knob knob (std::string (c.attributes) + ", number=\"0.5\"");
        knob.view->onMouseDown ({ 10, 0 }, 1);
        knob.view->onMouseDragged ({ 10, c.dragTo });
        EXPECT_TRUE (std::isfinite (knob.object->getValue()));
        EXPECT_FLOAT_EQ (knob.object->getValue(), c.expected);
    }
}

class KnobGestures : public ::testing::Test
{
protected:
    KnobGestures()
    {
        parameter = knob.controller->getDeclaredByName().at ("gain").get();
        // The log listens before the link is made, so it also hears what linking causes; SetUp()
        // then drops those values.
        hostParameter.addListener (&log);
        KestroGraphicsJUCEInterface::of (knob.view)->addParameter (parameter, &hostParameter, nullptr);
    }

    // The host parameter keeps a plain pointer to the log. Members are destroyed in reverse order,
    // the log before the host parameter, so the listener has to be taken off here.
    ~KnobGestures() override { hostParameter.removeListener (&log); }

    void SetUp() override
    {
        // The parameter's first push set the knob to the parameter's value: back to the middle.
        const float half = 0.5f;
        knob.object->floatvalue (0, &half);
        log.values.clear();
    }

    // A sensitivity of 100 makes 20 units worth 0.2. The number 0.5 differs from gain's default of
    // 0.25, so that a reset can be seen.
    Knob knob { "parameter=\"gain\", number=\"0.5\", sensitivity=\"100\"" };
    KFParameter* parameter = nullptr;
    juce::AudioParameterFloat hostParameter { "gain", "Gain", 0.0f, 1.0f, 0.5f };
    KnobParameterLog log;
};

TEST_F (KnobGestures, ADragIsOneGestureThatTellsTheHostEachValue)
{
    knob.view->onMouseDown ({ 5, 0 }, 1);
    knob.view->onMouseDragged ({ 5, 20 });
    knob.view->onMouseUp ({ 5, 20 });

    EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));
    // 0.5 + 20 / 100 = 0.7. The step passes from the knob to its parameter and on to the host
    // parameter.
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.7f);
    // Ends the test here if nothing was heard, as back() on an empty vector is undefined.
    ASSERT_FALSE (log.values.empty());
    EXPECT_FLOAT_EQ (log.values.back(), 0.7f);
}

/** Counts what the parameter tells its host parameter by itself. */
struct LinkCounter final : KFParameterHostLink
{
    // The counter lives outside because setAttachment() takes the link over and the test can no
    // longer ask it.
    explicit LinkCounter (int& c) : calls (c) {}
    void sendNormalisedValueToHost (float) override { ++calls; }
    int& calls;
};

TEST_F (KnobGestures, ADragStepReachesTheHostOnce)
{
    int linkCalls = 0;
    // The parameter now has a route to the host of its own beside the view host's, so a step
    // reported on both would arrive twice.
    parameter->setAttachment (std::make_unique<LinkCounter> (linkCalls));

    knob.view->onMouseDown ({ 5, 0 }, 1);
    knob.view->onMouseDragged ({ 5, 20 });

    // The view host reports the step; the parameter leaves the host to it.
    ASSERT_EQ (log.values.size(), 1u);
    EXPECT_FLOAT_EQ (log.values[0], 0.7f);
    EXPECT_EQ (linkCalls, 0);

    // The button has to be released first, as the wheel does nothing while the knob is pressed.
    knob.view->onMouseUp ({ 5, 20 });

    // The wheel reports nothing itself: the parameter tells the host.
    knob.view->onScrollWheel ({ 0, 10 });
    // LinkCounter passes nothing on to hostParameter, so the wheel step shows in its count and the
    // log keeps the one value of the drag.
    EXPECT_EQ (linkCalls, 1);
    EXPECT_EQ (log.values.size(), 1u);
}

TEST_F (KnobGestures, DoubleClickResetsToTheDefaultInAGesture)
{
    knob.view->onMouseDown ({ 5, 0 }, 2);
    // The reset happens at the press, while the gesture it opened stays open until the release.
    EXPECT_FLOAT_EQ (knob.object->getValue(), 0.25f);
    EXPECT_EQ (log.gestures, (std::vector<bool> { true }));
    knob.view->onMouseUp ({ 5, 0 });
    EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));
}

TEST_F (KnobGestures, TheWheelStartsNoGesture)
{
    knob.view->onScrollWheel ({ 0, 10 });
    EXPECT_FLOAT_EQ (knob.object->getValue(), 0.4f);
    // The wheel has no release that could close a gesture, so it must not open one.
    EXPECT_TRUE (log.gestures.empty());
}

TEST_F (KnobGestures, LearnModeClickSelectsAndDoubleClickForgets)
{
    knob.controller->setMidiLearnActive (true);
    knob.object->toggleMidiLearn (true);
    // Gives the overlay a number to show and the double click further down an assignment to
    // remove.
    parameter->setMidiController (7);

    auto shown = [this]
    {
        // The colours on the next line come from the same draw, so text and colour belong
        // together. The fallbacks let a missing overlay fail the comparison instead of reading
        // past the end of a vector.
        const auto strings = knob.named ("drawString");
        const auto colours = knob.g.callsNamed ("setFontColor");
        EXPECT_EQ (strings.size(), 1u);
        return std::make_pair (strings.empty() ? std::string() : strings[0].text,
                               colours.empty() ? std::vector<double>() : colours[0].numbers);
    };
    // Orange marks the knob selected for learning, white one that is not.
    const std::vector<double> orange { 255, 140, 0, 255 }, white { 255, 255, 255, 255 };

    // In learn mode a click selects the parameter instead of gripping the knob, so the value stays
    // and no gesture starts.
    knob.view->onMouseDown ({ 5, 0 }, 1);
    knob.view->onMouseUp ({ 5, 0 });
    EXPECT_TRUE (knob.view->isLearnSelected());
    EXPECT_EQ (knob.controller->getMidiLearnSelection(), parameter);
    EXPECT_FLOAT_EQ (knob.object->getValue(), 0.5f);
    EXPECT_TRUE (log.gestures.empty());
    EXPECT_EQ (shown(), std::make_pair (std::string ("7"), orange));

    // Outside learn mode this would reset the value to 0.25. Here it leaves the value alone, drops
    // the selection and removes the controller number, leaving -1, which the overlay shows as
    // dashes.
    knob.view->onMouseDown ({ 5, 0 }, 2);
    test::renderBlock (*knob.controller, 64, nullptr, 0); // the learn table changes on the audio side
    EXPECT_FALSE (knob.view->isLearnSelected());
    EXPECT_EQ (parameter->getMidiController(), -1);
    EXPECT_FLOAT_EQ (knob.object->getValue(), 0.5f);
    EXPECT_EQ (shown(), std::make_pair (std::string ("--"), white));
}

//==============================================================================
/** A knob that counts its paints, hosted in a window of its own. With countIf set,
    only paints for which it holds count (the window may also paint for its own
    reasons, such as an expose, before the value arrives). */
class CountingKnob final : public KnobUI
{
public:
    using KnobUI::KnobUI;

    void drawRect (CRect r) override
    {
        // An empty function must not be called, as std::function would throw, so the test for it
        // stands first.
        if (! countIf || countIf())
            ++paints;

        KnobUI::drawRect (r);
    }

    int paints = 0;
    std::function<bool()> countIf;
};

/** Paints what the window has pending; true once the view painted. X finishes one
    paint before the next may start, so this also pumps the messages that carry it. */
bool paintsWithin (juce::ComponentPeer& peer, const CountingKnob& knob, int attempts)
{
    // Each round sleeps 2 ms, so 5000 attempts wait for ten seconds or more before giving up.
    for (int i = 0; i < attempts; ++i)
    {
        peer.performAnyPendingRepaintsNow();

        // The count is not reset here. The caller zeroes it beforehand, or an earlier paint would
        // end the wait at once.
        if (knob.paints > 0)
            return true;

        test::pumpMessages();
        juce::Thread::sleep (2);
    }

    return false;
}

TEST (KnobWindow, RepaintsAfterAValueArrivesFromAnotherThread)
{
    // Without a display no window can be opened, so the test is skipped rather than failed.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    auto controller = test::loadPatch ({ "+ name=\"knobui\", number=\"0.2\"," });
    auto* object = dynamic_cast<SimpleKnobUI*> (controller->getObjects().at (0));
    // Handed over before getUI(), so the object hosts this knob instead of building one of its
    // own. The angles are the usual start and sweep.
    auto* knob = new CountingKnob (object, 225.0f, 270.0f);
    object->setView (knob);
    auto* host = object->getUI();
    ASSERT_EQ (host, knob->getHost());

    host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host->setVisible (true);
    // A component has a peer only once it is on the desktop.
    auto* peer = host->getPeer();
    ASSERT_NE (peer, nullptr);

    // The first paint of the new window; afterwards nothing is pending.
    ASSERT_TRUE (paintsWithin (*peer, *knob, 5000));
    test::pumpMessages();
    // From here on a paint counts only if it already sees the new value, so a late repaint of 0.2
    // cannot pass for the expected one.
    knob->paints = 0;
    knob->countIf = [object] { return object->getAttribute ("number") == "0.800000"; };

    std::thread other ([object] { const float v = 0.8f; object->floatvalue (0, &v); });
    // After join() the call has surely finished, so an unchanged attribute means that the value is
    // waiting and not that the thread has yet to run.
    other.join();
    EXPECT_EQ (object->getAttribute ("number"), "0.2"); // nothing on the message thread yet

    // The pumping inside lets the message thread take the value, write the attribute and bring
    // about the repaint.
    EXPECT_TRUE (paintsWithin (*peer, *knob, 5000));
    EXPECT_EQ (object->getAttribute ("number"), "0.800000");
    // Closes the window while the knob still exists; the controller goes at the end of the scope.
    host->removeFromDesktop();
}
} // namespace
