/*
 * Checks the envelope graph and the pitch envelope controls from patch text to drawn lines,
 * attribute values and host notifications. A template fixture loads a one-object patch, makes its
 * view, points the view at a recording fake and draws once, since presses and hovers are matched
 * against sections laid out by a draw. Values then enter through inlets, declared parameters or
 * mouse calls, and the tests read back the attributes, the attachments and the recorded calls. The
 * first value binds the object to its parameters; until then the stored attributes show. Further
 * tests cover MIDI learn, values arriving from other threads and real pixels.
 */
#include "AllocationGuard.h"
#include "MessagePump.h"
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "ViewSnapshot.h"
#include "engine/KFParameter.h"
#include "engine/SimpleObjectController.h"
#include "objects/control/EnvelopeControls.h"
#include "views/EnvelopeGraphControlUI.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/PitchEnvelopeControlUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
// One stroke in view coordinates, from where the pen was set down to where it ended. In these
// coordinates y grows upward: in a view 60 high with y_padding 4, the inner area runs from 4 at
// the bottom to 56 at the top.
struct Line
{
    double x0, y0, x1, y1;
};

/** The lines drawn (each drawLine records moveTo then lineTo), in order. */
std::vector<Line> linesOf (const test::RecordingGraphics& g)
{
    std::vector<Line> lines;
    const auto moves = g.callsNamed ("moveTo");
    const auto ends = g.callsNamed ("lineTo");

    // Pairs the i-th moveTo with the i-th lineTo and stops at the shorter list, so an unfinished
    // stroke is dropped. This holds only while each moveTo is followed by exactly one lineTo.
    for (size_t i = 0; i < moves.size() && i < ends.size(); ++i)
        lines.push_back ({ moves[i].numbers[0], moves[i].numbers[1], ends[i].numbers[0], ends[i].numbers[1] });

    return lines;
}

// The tolerance absorbs rounding of widths held as float, such as 94 / 3, while still catching a
// stroke that lands on the wrong border.
void expectLine (const Line& l, double x0, double y0, double x1, double y1)
{
    EXPECT_NEAR (l.x0, x0, 1e-4);
    EXPECT_NEAR (l.y0, y0, 1e-4);
    EXPECT_NEAR (l.x1, x1, 1e-4);
    EXPECT_NEAR (l.y1, y1, 1e-4);
}

/** Records what a host parameter hears. */
struct ParameterLog final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
    // Values in the order heard. The host parameter ranges over 0..1, so the normalised value a
    // listener receives equals the plain one, and the tests compare it directly.
    std::vector<float> values;
    // True for the start of a gesture and false for its end, so one complete drag reads as { true,
    // false }.
    std::vector<bool> gestures;
};

/** An envelope control of a loaded patch with four declared parameters. The
    view draws on a recording fake of 100 x 60: x_padding 3, y_padding 4, so the
    sections are 23.5 wide and the inner height is 52. Sustain's host parameter
    is registered with the view's host and logged. */
template <typename Object, typename View>
struct Control
{
    // Declarations go before the object line, one for each name in `declared`, which may be empty
    // for a control driven by its attributes alone. The fake and its size must be in place before
    // init() and the first draw, or the section geometry would not be that of a 100 x 60 view.
    Control (const std::string& attributes, std::vector<std::string> declared)
    {
        std::vector<std::string> lines;

        for (const auto& name : declared)
            lines.push_back ("- " + name + " 0.000000 0.000000 1.000000 0 " + name);

        // The object's name follows from the template argument. `attributes` is passed without a
        // trailing comma, because one is appended here.
        lines.push_back ("+ name=\"" + std::string (std::is_same<Object, EnvelopeGraphControl>::value ? "envelopegraph" : "pitchenvcontrol")
                         + "\", size_width=\"100\", size_height=\"60\", " + attributes + ",");
        controller = test::loadPatch (lines);
        object = dynamic_cast<Object*> (controller->getObjects().at (0));
        // Called for its effect, not its result: the view fetched on the next line has to exist by
        // then.
        object->getUI();
        view = dynamic_cast<View*> (object->getView());
        view->drawing = &g;
        g.size = { 100.0, 60.0 };
        view->init();
        draw();
    }

    // The log is declared after the host parameter and so is destroyed before it. Removing the
    // listener here keeps the parameter from holding a pointer to a dead log. The pointer is null
    // in tests that register nothing.
    ~Control()
    {
        if (hostParameter != nullptr)
            hostParameter->removeListener (&log);
    }

    // Listens before the parameter is handed to the view's host, so nothing sent from then on is
    // missed. The name must be declared in the patch, since at() throws otherwise. Use it once for
    // a fixture: a second call would destroy the first parameter while the host had been given its
    // address.
    void registerHostParameter (const std::string& name)
    {
        hostParameter = std::make_unique<juce::AudioParameterFloat> (name, name, 0.0f, 1.0f, 0.0f);
        hostParameter->addListener (&log);
        KestroGraphicsJUCEInterface::of (view)->addParameter (controller->getDeclaredByName().at (name).get(), hostParameter.get(), nullptr);
    }

    // Refreshes the attributes first so that the paint reflects them, then clears the record. The
    // calls left afterwards belong to a single paint, which the exact line counts in the tests
    // depend on.
    void draw()
    {
        view->refreshAttributes();
        g.clear();
        view->drawRect ({});
    }

    void send (int inlet, float v) { object->floatvalue (inlet, &v); }

    // Declared first and so destroyed last, after the fake, the host parameter and the log that
    // were wired to its object and view.
    std::unique_ptr<SimpleObjectController> controller;
    Object* object = nullptr;
    View* view = nullptr;
    test::RecordingGraphics g;
    std::unique_ptr<juce::AudioParameterFloat> hostParameter;
    ParameterLog log;
};

using Envelope = Control<EnvelopeGraphControl, EnvelopeGraphControlUI>;
using PitchEnvelope = Control<PitchEnvelopeControl, PitchEnvelopeControlUI>;

// The order is that of inlets 0 to 3, which lets a test use the same index for a name, an
// attachment and a section.
const std::vector<std::string> envelopeParameters { "envatt", "envdec", "envsus", "envrel" };
// The fifth inlet, repeat, is left without a parameter on purpose, so the tests also cover an
// inlet that has only an attribute.
const char* const envelopeBindings = "attack_param=\"envatt\", decay_param=\"envdec\", sustain_param=\"envsus\", release_param=\"envrel\"";
const std::vector<std::string> pitchParameters { "pstart", "ptime", "pend" };
const char* const pitchBindings = "start_param=\"pstart\", time_param=\"ptime\", end_param=\"pend\"";

//==============================================================================
TEST (EnvelopeGraphControl, PortsDefaultsAndRegistration)
{
    Envelope e (envelopeBindings, envelopeParameters);
    EXPECT_EQ (e.object->getTypeName(), "envelopegraph");
    EXPECT_EQ (e.object->getCategories(), "UI, Envelope");
    ASSERT_EQ (e.object->getInlets().size(), 5u);
    ASSERT_EQ (e.object->getOutlets().size(), 5u);
    EXPECT_EQ (e.object->getInlets()[4]->description, "repeat");
    EXPECT_EQ (e.object->getOutlets()[4]->description, "rpt");
    // The drag tests count on this default: a move of 113 changes a value by 1, so 56.5 gives 0.5
    // and 11.3 gives 0.1.
    EXPECT_EQ (e.object->getAttribute ("mouse_sensitivity"), "113");
    EXPECT_EQ (e.object->getAttribute ("section_highlight_col"), "d0d0f0");
    EXPECT_EQ (e.view->resetValues, (std::vector<float> { 0.1f, 0.2f, 0.5f, 0.2f }));
    EXPECT_EQ (e.object->getUI(), e.view->getHost());
    // Capacity rather than size: with room for four, the parameters bound later fit without a
    // reallocation.
    EXPECT_GE (e.object->getParameters().capacity(), 4u);
    EXPECT_EQ (e.object->attachment (0), nullptr); // none before the first value
}

TEST (EnvelopeGraphControl, AttachmentsInInletOrderAtTheFirstValue)
{
    Envelope e (envelopeBindings, envelopeParameters);
    // One value on the inlet that has no parameter is enough to bind the whole object, the other
    // four inlets included.
    e.send (4, 0.3f);
    ASSERT_NE (e.object->attachment (4), nullptr);

    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE (e.object->attachment (i), nullptr);
        EXPECT_EQ (e.object->attachment (i)->parameter, e.controller->getDeclaredByName().at (envelopeParameters[i]).get());
        EXPECT_EQ (e.object->attachment (i)->name, e.view->keys[i]);
    }

    // An inlet without a parameter still gets an attachment, only with a null parameter. That is
    // why the parameter list below counts four and not five.
    EXPECT_EQ (e.object->attachment (4)->parameter, nullptr);
    EXPECT_EQ (e.object->getAttribute ("repeat"), "0.300000");
    EXPECT_EQ (e.object->getParameters().size(), 4u);
}

TEST (EnvelopeGraphControl, BindingTakesTheLiveValuesNotTheStoredAttributes)
{
    // Attributes as a patch text stores them; the parameters hold other values
    // (a stage at 0 among them) when the first value binds the graph.
    Envelope e (std::string (envelopeBindings) + ", attack=\"0.044016\", decay=\"0.811038\", repeat=\"0.135725\", sustain=\"0.084081\"",
                envelopeParameters);
    // Nothing is attached yet, so these two changes reach the object only through the binding.
    // Attack and release are left at the declared 0, which has to replace the stored attack of
    // 0.044016 as well.
    e.controller->getDeclaredByName().at ("envdec")->setValue (0.25f);
    e.controller->getDeclaredByName().at ("envsus")->setValue (1.0f);
    e.send (4, 0.0f); // as the RPT slider's default arrives

    // The first four come from the parameters. Repeat has none, so its 0 is the value just sent,
    // replacing the stored 0.135725.
    const struct
    {
        const char* key;
        const char* shown;
    } expected[] = { { "attack", "0.000000" }, { "decay", "0.250000" }, { "sustain", "1.000000" }, { "release", "0.000000" }, { "repeat", "0.000000" } };

    for (const auto& x : expected)
        EXPECT_EQ (e.object->getAttribute (x.key), x.shown) << x.key;

    e.draw();
    EXPECT_DOUBLE_EQ (e.view->segments[0].width, 0.0); // the view draws the attack that plays

    // From then on a stage that returns to 0 is a change like any other.
    e.controller->getDeclaredByName().at ("envdec")->setValue (0.0f);
    EXPECT_EQ (e.object->getAttribute ("decay"), "0.000000");
}

TEST (PitchEnvelopeControl, AFirstZeroReachesAParameterHoldingAnotherValue)
{
    PitchEnvelope p (std::string (pitchBindings) + ", start=\"-0.957073\"", pitchParameters);
    auto* start = p.controller->getDeclaredByName().at ("pstart").get();
    start->setValue (-0.5f);
    // Three values compete here: the stored -0.957073, the parameter's -0.5 and the 0 that
    // arrives. The arriving value must win on its own inlet, so it has to be delivered after the
    // binding has taken over the parameter's value, and a 0 must not be mistaken for "no change".
    p.send (0, 0.0f);
    EXPECT_FLOAT_EQ (start->getValue(), 0.0f);
    EXPECT_EQ (p.object->getAttribute ("start"), "0.000000");
}

TEST (EnvelopeGraphControl, ValuesAreClampedAndOtherInletsIgnored)
{
    Envelope e (envelopeBindings, envelopeParameters);
    // 1.7 is cut to 1 and -0.5 to 0. Decay gets -0.5 twice because its parameter starts at 0: only
    // after 0.25 does the clamped value show as a change. Inlet 5 is one past the last and must
    // have no effect.
    e.send (0, 1.7f);
    e.send (1, -0.5f);
    e.send (1, 0.25f);
    e.send (1, -0.5f);
    e.send (5, 0.4f);
    EXPECT_EQ (e.object->getAttribute ("attack"), "1.000000");
    EXPECT_EQ (e.object->getAttribute ("decay"), "0.000000");
    EXPECT_FLOAT_EQ (e.controller->getDeclaredByName().at ("envatt")->getValue(), 1.0f);
}

//==============================================================================
TEST (EnvelopeGraphControl, CollapsedAttackFullDecayVerticalRelease)
{
    // Each section is (100 - 2 * 3) / 4 = 23.5 wide, so the borders lie at 3, 26.5, 50, 73.5 and
    // 97. Sustain 0.5 lies at 4 + 0.5 * 52 = 30. The attack is set against the right border of its
    // section, so at width 0 it stands on 26.5 and not on 3.
    Envelope e ("attack=\"0\", decay=\"1\", sustain=\"0.5\", release=\"0\"", {});
    e.draw();
    const auto lines = linesOf (e.g);
    ASSERT_EQ (lines.size(), 4u);
    expectLine (lines[0], 26.5, 4.0, 26.5, 56.0); // the attack: vertical on the first border
    expectLine (lines[1], 26.5, 56.0, 50.0, 30.0); // the decay: one whole section
    expectLine (lines[2], 50.0, 30.0, 73.5, 30.0); // the sustain: q long, up to the third border
    expectLine (lines[3], 73.5, 30.0, 73.5, 4.0); // the release: vertical on the third border
    EXPECT_DOUBLE_EQ (e.view->segments[2].width, 23.5);
    EXPECT_DOUBLE_EQ (e.view->sections[3].x, 73.5);
}

TEST (EnvelopeGraphControl, RepeatDrawsAFadingFanOnAttackAndDecay)
{
    struct Case
    {
        const char* repeat;
        std::vector<double> alphas; // of one fan
    };

    // The alphas agree with 255 * (1 - i / 5.31602)², cut to whole numbers, for i from 1 to 5,
    // where 5.31602 is 1 + 10 * 0.431602. For i = 1 that is 255 * 0.81189² = 168.09, so 168; for i
    // = 5 it is 0.9, so 0. Without repeat there is no fan.
    for (const auto& c : { Case { "0", {} }, Case { "0.431602", { 168, 99, 48, 15, 0 } } })
    {
        SCOPED_TRACE (c.repeat);
        Envelope e (std::string ("attack=\"0.5\", decay=\"0.5\", sustain=\"0.5\", release=\"0.5\", repeat=\"") + c.repeat + "\"", {});
        e.draw();

        std::vector<double> alphas;

        // The fourth number is the alpha. The ordinary strokes are opaque, so skipping 255 leaves
        // the colours of the fans.
        for (const auto& call : e.g.callsNamed ("setFrameColor"))
            if (call.numbers[3] != 255.0)
                alphas.push_back (call.numbers[3]);

        // The same fan is expected twice in a row, first for the attack and then for the decay.
        auto both = c.alphas;
        both.insert (both.end(), c.alphas.begin(), c.alphas.end());
        EXPECT_EQ (alphas, both);

        const auto lines = linesOf (e.g);
        ASSERT_EQ (lines.size(), 4u + 2u * c.alphas.size());

        if (! c.alphas.empty())
        {
            // The attack's first fan line leaves the attack's start; the decay's ends on its end.
            const double s = (float) (1.0f - 1.0f / 5.31602f);
            expectLine (lines[1], lines[0].x0, lines[0].y0, 26.5, s * 56.0);
            EXPECT_NEAR (lines[7].x1, lines[6].x1, 1e-9);
            EXPECT_NEAR (lines[7].y1, lines[6].y1, 1e-9);
        }
    }
}

//==============================================================================
TEST (EnvelopeGraphControl, ADragOfTheSensitivityUpRaisesByOneAndIsClamped)
{
    // The parameter is still unbound at the press, so the drag starts from the stored 0.2 and not
    // from the parameter's 0. Half the sensitivity gives 0.2 + 0.5 = 0.7; the full distance would
    // give 1.2 and is cut to 1.
    Envelope e (std::string (envelopeBindings) + ", attack=\"0.2\"", envelopeParameters);
    e.view->onMouseDown ({ 10, 30 }, 1);
    e.view->onMouseDragged ({ 10, 30 + 56.5 }); // half the sensitivity
    EXPECT_EQ (e.object->getAttribute ("attack"), "0.700000");
    e.view->onMouseDragged ({ 10, 30 + 113 });
    EXPECT_EQ (e.object->getAttribute ("attack"), "1.000000");
    EXPECT_FLOAT_EQ (e.controller->getDeclaredByName().at ("envatt")->getValue(), 1.0f);
}

TEST (EnvelopeGraphControl, DoublePressOnSustainResetsAndInformsTheHost)
{
    // The reset must work whether or not a hover has selected the section first. The two cases
    // differ only in the selection, and through it in the gesture's end.
    for (bool hovered : { false, true })
    {
        SCOPED_TRACE (hovered ? "hovered first" : "not hovered");
        Envelope e (std::string (envelopeBindings) + ", sustain=\"0.9\"", envelopeParameters);
        e.registerHostParameter ("envsus");
        const CPoint onSustain { 60, 30 };

        if (hovered)
            e.view->onMouseMoved (onSustain);

        // The second argument is the click count. The point lies in the sustain section, 50 to
        // 73.5, and the value goes to that section's reset value, 0.5, without changing the
        // selection.
        e.view->onMouseDown (onSustain, 2);
        EXPECT_EQ (e.object->getAttribute ("sustain"), "0.500000");
        EXPECT_FLOAT_EQ (e.controller->getDeclaredByName().at ("envsus")->getValue(), 0.5f);
        ASSERT_FALSE (e.log.values.empty());
        EXPECT_FLOAT_EQ (e.log.values.back(), 0.5f);
        EXPECT_EQ (e.view->getSelectedSection(), hovered ? 2 : -1); // left as it was

        e.view->onMouseUp (onSustain);
        // The gesture ends at mouse-up only while a section is selected.
        EXPECT_EQ (e.log.gestures, hovered ? (std::vector<bool> { true, false }) : (std::vector<bool> { true }));
        EXPECT_EQ (e.view->getSelectedSection(), -1);
    }
}

TEST (EnvelopeGraphControl, ASingleDragIsOneGesture)
{
    Envelope e (std::string (envelopeBindings) + ", sustain=\"0.5\"", envelopeParameters);
    e.registerHostParameter ("envsus");
    e.view->onMouseDown ({ 60, 30 }, 1);
    // Moving down by 11.3 lowers sustain by 11.3 / 113 = 0.1, from the stored 0.5 to 0.4. The host
    // has to hear that value between one start and one end of a gesture.
    e.view->onMouseDragged ({ 60, 30 - 11.3 });
    e.view->onMouseUp ({ 60, 30 - 11.3 });
    EXPECT_EQ (e.log.gestures, (std::vector<bool> { true, false }));
    ASSERT_FALSE (e.log.values.empty());
    EXPECT_NEAR (e.log.values.back(), 0.4f, 1e-6);
}

TEST (EnvelopeGraphControl, HoverHighlightsTheSectionAndAPressOutsideClears)
{
    Envelope e (envelopeBindings, envelopeParameters);
    // x 40 lies in the decay section, 26.5 to 50, which has index 1.
    e.view->onMouseMoved ({ 40, 30 });
    EXPECT_EQ (e.view->getSelectedSection(), 1);
    e.draw();

    // The decay's section filled with the highlight, its line in the line highlight.
    const auto fills = e.g.callsNamed ("drawRect");
    // The highlight is the last rectangle filled, so back() picks it out from the fills before it.
    // Its left edge is the section's border and not the start of the decay line.
    ASSERT_FALSE (fills.empty());
    EXPECT_DOUBLE_EQ (fills.back().numbers[0], 26.5);
    const auto fillColours = e.g.callsNamed ("setFillColor");
    EXPECT_EQ (fillColours.back().numbers, (std::vector<double> { 0xd0, 0xd0, 0xf0, 255 }));

    // The inner area ends at y 56, so a point at 59 belongs to no section even though its x lies
    // in the decay's. The hover then clears the selection.
    e.view->onMouseMoved ({ 40, 59 }); // above the inner area
    EXPECT_EQ (e.view->getSelectedSection(), -1);
    e.view->onMouseMoved ({ 40, 30 });
    e.view->onMouseExited();
    EXPECT_EQ (e.view->getSelectedSection(), -1);

    e.view->onMouseMoved ({ 40, 30 });
    e.view->onMouseDown ({ 1, 30 }, 1); // left of the padding
    EXPECT_EQ (e.view->getSelectedSection(), -1);
}

TEST (EnvelopeGraphControl, AnUndeclaredParameterLeavesItsSectionWithoutGesture)
{
    Envelope e ("attack_param=\"nosuch\", decay_param=\"envdec\", attack=\"0.2\"", { "envdec" });
    e.registerHostParameter ("envdec");
    // A name that is not declared resolves to null when the view is set up. A maintainer has to
    // keep the null checks on the way to the host, while the path to the attribute must go on
    // without a parameter.
    EXPECT_EQ (e.view->sectionParameters[0], nullptr);
    EXPECT_NE (e.view->sectionParameters[1], nullptr);

    e.view->onMouseDown ({ 10, 30 }, 1);
    e.view->onMouseDragged ({ 10, 30 + 11.3 });
    e.view->onMouseUp ({ 10, 30 + 11.3 });
    EXPECT_EQ (e.object->getAttribute ("attack"), "0.300000"); // the value still arrives
    EXPECT_EQ (e.object->attachment (0)->parameter, nullptr);
    // The log listens on the decay's host parameter, so this shows that the drag on the attack was
    // not reported on the neighbouring section.
    EXPECT_TRUE (e.log.gestures.empty());
}

//==============================================================================
class EnvelopeLearn : public ::testing::Test
{
protected:
    // Learn mode is switched on for both the controller and the object. Attack and sustain get
    // controllers 7 and 21; decay has a parameter but no controller, and release names a parameter
    // that is not declared, so both reasons for showing dashes are covered.
    EnvelopeLearn()
    {
        e.controller->setMidiLearnActive (true);
        e.object->toggleMidiLearn (true);
        e.controller->getDeclaredByName().at ("envatt")->setMidiController (7);
        e.controller->getDeclaredByName().at ("envsus")->setMidiController (21);
    }

    /** The labels drawn and the font colour of each. */
    std::vector<std::pair<std::string, std::vector<double>>> labels()
    {
        // Draws afresh, then walks the calls in order and remembers the last font colour set,
        // because a drawString record does not carry its own. The order of the result is the
        // drawing order, which the tests read as section order.
        e.draw();
        std::vector<std::pair<std::string, std::vector<double>>> out;
        std::vector<double> colour;

        for (const auto& call : e.g.calls)
        {
            if (call.name == "setFontColor")
                colour = call.numbers;
            else if (call.name == "drawString")
                out.emplace_back (call.text, colour);
        }

        return out;
    }

    // The release binding is written first on purpose: sections must follow the inlets and not the
    // order of the attributes in the patch text.
    Envelope e { std::string ("release_param=\"nosuch\", attack_param=\"envatt\", decay_param=\"envdec\", sustain_param=\"envsus\""),
                 { "envatt", "envdec", "envsus" } };
    const std::vector<double> orange { 255, 140, 0, 255 }, white { 255, 255, 255, 255 };
};

TEST_F (EnvelopeLearn, EachSectionShowsItsControllerOrDashes)
{
    using L = std::vector<std::pair<std::string, std::vector<double>>>;
    EXPECT_EQ (labels(), (L { { "7", white }, { "--", white }, { "21", white }, { "--", white } }));

    // A press in learn mode makes the section's parameter the controller's learn target and turns
    // only that section's label orange.
    e.view->onMouseDown ({ 60, 30 }, 1);
    EXPECT_EQ (e.controller->getMidiLearnSelection(), e.controller->getDeclaredByName().at ("envsus").get());
    EXPECT_TRUE (e.view->isLearnSelected());
    EXPECT_EQ (labels(), (L { { "7", white }, { "--", white }, { "21", orange }, { "--", white } }));
}

TEST_F (EnvelopeLearn, HoverDragAndReleaseDoNothing)
{
    e.view->onMouseMoved ({ 40, 30 });
    EXPECT_EQ (e.view->getSelectedSection(), -1);

    // Set as the short text "0.2". A value delivered by a drag would be written with six decimals,
    // so finding the same text afterwards proves that nothing was written, not even an equal
    // value.
    e.object->setAttribute ("attack", "0.2");
    e.view->onMouseDown ({ 10, 30 }, 1);
    e.view->onMouseDragged ({ 10, 90 });
    e.view->onMouseUp ({ 10, 90 });
    EXPECT_EQ (e.object->getAttribute ("attack"), "0.2");
    EXPECT_EQ (e.view->getSelectedSection(), 0); // the release does not clear in learn mode
}

TEST_F (EnvelopeLearn, ChoosingAnotherSectionOfTheSameViewKeepsIt)
{
    e.view->onMouseDown ({ 10, 30 }, 1);
    // The controller deselects the previous target's views, this one among them.
    e.view->onMouseDown ({ 60, 30 }, 1);
    // The deselect runs during the second press, so the new section must outlast it: the result
    // has to be 2, not -1 from the deselect nor 0 from the first press.
    EXPECT_EQ (e.view->getSelectedSection(), 2);
    EXPECT_TRUE (e.view->isLearnSelected());

    // A deselect from elsewhere (the audio thread, when a controller is learned) clears.
    std::thread audio ([this] { e.view->midiLearnSelect (false); });
    // Joining before the checks makes the other thread's change visible here and keeps the reads
    // from racing with it.
    audio.join();
    EXPECT_EQ (e.view->getSelectedSection(), -1);
    EXPECT_FALSE (e.view->isLearnSelected());
}

TEST_F (EnvelopeLearn, DoublePressForgetsTheController)
{
    // The first press selects the attack as learn target; the second, with click count 2, drops
    // both the selection and controller 7. The value -1 stands for no controller.
    e.view->onMouseDown ({ 10, 30 }, 1);
    e.view->onMouseDown ({ 10, 30 }, 2);
    test::renderBlock (*e.controller, 64, nullptr, 0); // the learn table changes on the audio side
    EXPECT_EQ (e.controller->getDeclaredByName().at ("envatt")->getMidiController(), -1);
    EXPECT_EQ (e.view->getSelectedSection(), -1);
    EXPECT_FALSE (e.view->isLearnSelected());
}

//==============================================================================
/** Counts repaint requests in place of a view. */
struct CountingViewHandle final : SimpleViewHandle
{
    // Only counts, so a test can tell how many repaints a burst of values caused.
    void requestRefresh() override { ++refreshes; }
    int refreshes = 0;
};

TEST (EnvelopeGraphControl, AFirstValueOffTheMessageThreadIsAttachedAndDeliveredThere)
{
    // The stored 0.9 differs from the parameter's value and from those sent, so the attribute
    // shows at each step whether something has been written.
    auto controller = test::loadPatch ({ "- envatt 0.000000 0.000000 1.000000 0 envatt",
                                         "+ name=\"envelopegraph\", attack_param=\"envatt\", attack=\"0.9\"," });
    auto* object = dynamic_cast<EnvelopeGraphControl*> (controller->getObjects().at (0));
    auto* handle = new CountingViewHandle(); // owned by the object
    object->setView (handle);
    auto* parameter = controller->getDeclaredByName().at ("envatt").get();

    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD ({
        for (int i = 1; i <= 30; ++i)
        {
            const float v = (float) i / 100.0f;
            // The address passed is that of a loop variable that is gone after the iteration, so
            // the object has to copy the value during the call. It may neither allocate nor bind
            // here, only leave work for the message thread.
            object->floatvalue (0, &v);
        }
    });

    EXPECT_EQ (object->attachment (0), nullptr); // nothing made off the message thread
    EXPECT_TRUE (parameter->getParents().empty());
    EXPECT_EQ (object->getAttribute ("attack"), "0.9");

    // The thirty values from 0.01 to 0.30 collapse into the last one. One repaint comes from the
    // binding and one from the value, not one for each value sent.
    test::pumpMessages();
    ASSERT_NE (object->attachment (0), nullptr);
    EXPECT_EQ (object->getAttribute ("attack"), "0.300000");
    EXPECT_EQ (handle->refreshes, 2); // the binding, then the value
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.3f); // reached on the message thread

    // From now on the parameter pushes into the object; from a second thread
    // that is stored, and written once on the message thread.
    std::thread audio ([parameter]
                       {
                           // Two changes in a row must end in a single write of the later one,
                           // 0.65, which is why the repaint count goes up by just one, from 2 to
                           // 3.
                           parameter->setValue (0.6f);
                           parameter->setValue (0.65f);
                       });
    audio.join();
    EXPECT_EQ (object->getAttribute ("attack"), "0.300000");
    test::pumpMessages();
    EXPECT_EQ (object->getAttribute ("attack"), "0.650000");
    EXPECT_EQ (handle->refreshes, 3);
}

//==============================================================================
TEST (PitchEnvelopeControl, PortsAndDefaults)
{
    PitchEnvelope p (pitchBindings, pitchParameters);
    EXPECT_EQ (p.object->getTypeName(), "pitchenvcontrol");
    EXPECT_EQ (p.object->getDescription(), "pitch envelope parameter ui helper");
    ASSERT_EQ (p.object->getInlets().size(), 3u);
    ASSERT_EQ (p.object->getOutlets().size(), 3u);
    EXPECT_EQ (p.object->getInlets()[1]->description, "time");
    EXPECT_EQ (p.object->getAttribute ("x_padding"), "3");
    EXPECT_EQ (p.view->resetValues, (std::vector<float> { 0.0f, 0.0f, 0.0f }));
}

TEST (PitchEnvelopeControl, Geometry)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        // In drawing order: the slope of the start, its level, the middle, the slope of the end,
        // its level. A level v lies at 30 + 26 * v, so -1 gives 4 and 1 gives 56. With time 0 the
        // slopes are vertical on the inner borders; with time 1 they reach out to 3 + 3 = 6 and 97
        // - 3 = 94.
        std::vector<Line> expected;
    };

    // Sections are 94 / 3 wide (held as float) from x 3; the inner area spans y 4..56, middle 30.
    const double c = (float) (94.0 / 3.0);

    for (const auto& k : {
             Case { "StartLowTimeZeroEndHigh", "start=\"-1\", time=\"0\", end=\"1\"",
                    { { 3 + c, 4, 3 + c, 30 }, { 3, 4, 3 + c, 4 }, { 3 + c, 30, 3 + 2 * c, 30 },
                      { 3 + 2 * c, 30, 3 + 2 * c, 56 }, { 3 + 2 * c, 56, 3 + 3 * c, 56 } } },
             Case { "TimeOneLeansToTheInnerEdgesLessThePadding", "start=\"0\", time=\"1\", end=\"0\"",
                    { { 6, 30, 3 + c, 30 }, { 3, 30, 6, 30 }, { 3 + c, 30, 3 + 2 * c, 30 },
                      { 3 + 2 * c, 30, 94, 30 }, { 94, 30, 3 + 3 * c, 30 } } },
         })
    {
        SCOPED_TRACE (k.name);
        PitchEnvelope p (k.attributes, {});
        p.draw();
        const auto lines = linesOf (p.g);
        ASSERT_EQ (lines.size(), k.expected.size());

        for (size_t i = 0; i < lines.size(); ++i)
            expectLine (lines[i], k.expected[i].x0, k.expected[i].y0, k.expected[i].x1, k.expected[i].y1);
    }
}

TEST (PitchEnvelopeControl, ClampsPerInletAndIgnoresOthers)
{
    PitchEnvelope p (pitchBindings, pitchParameters);
    // Time is limited to 0..1, start and end to -1..1, so -2 becomes -1 here where the envelope
    // graph would stop at 0. Inlet 3 is one past the last and gets no attachment.
    p.send (1, 1.5f);
    p.send (0, -2.0f);
    p.send (2, 0.25f);
    p.send (3, 0.7f);
    EXPECT_EQ (p.object->getAttribute ("time"), "1.000000");
    EXPECT_EQ (p.object->getAttribute ("start"), "-1.000000");
    EXPECT_EQ (p.object->getAttribute ("end"), "0.250000");
    EXPECT_EQ (p.object->attachment (3), nullptr);
}

TEST (PitchEnvelopeControl, MouseLaws)
{
    PitchEnvelope p (std::string (pitchBindings) + ", end=\"0.7\", start=\"0.5\"", pitchParameters);
    p.registerHostParameter ("pend");

    // A double press resets to 0, and informs the host.
    p.send (2, 0.7f);
    p.view->onMouseDown ({ 80, 30 }, 2);
    EXPECT_EQ (p.object->getAttribute ("end"), "0.000000");
    EXPECT_EQ (p.log.gestures, (std::vector<bool> { true }));
    p.view->onMouseUp ({ 80, 30 });

    // A drag of the sensitivity moves a level by 1, half its range: from the
    // parameter's 0 (bound, the stored 0.5 no longer shows) up to 1.
    EXPECT_EQ (p.object->getAttribute ("start"), "0.000000");
    p.view->onMouseDown ({ 10, 30 }, 1);
    p.view->onMouseDragged ({ 10, 30 + 113 });
    EXPECT_EQ (p.object->getAttribute ("start"), "1.000000");
    EXPECT_FLOAT_EQ (p.controller->getDeclaredByName().at ("pstart")->getValue(), 1.0f);
    p.view->onMouseUp ({ 10, 30 + 113 });

    // A press outside every section changes nothing.
    p.view->onMouseMoved ({ 50, 30 });
    EXPECT_EQ (p.view->getSelectedSection(), 1);
    // The sections end at x 97. The selection stays at 1 here, whereas on the envelope graph a
    // press left of the padding clears it.
    p.view->onMouseDown ({ 99, 30 }, 1);
    EXPECT_EQ (p.view->getSelectedSection(), 1);
}

TEST (PitchEnvelopeControl, LearnOverlayCoversTheThreeSections)
{
    PitchEnvelope p ("start_param=\"pstart\", end_param=\"pend\"", pitchParameters);
    p.controller->getDeclaredByName().at ("pend")->setMidiController (5);
    // Switching the object alone is enough for the overlay to be drawn; the controller's learn
    // mode is not set here.
    p.object->toggleMidiLearn (true);
    p.draw();

    std::vector<std::string> labels;
    for (const auto& call : p.g.callsNamed ("drawString"))
        labels.push_back (call.text);

    EXPECT_EQ (labels, (std::vector<std::string> { "--", "--", "5" })); // time names no parameter
    const auto firstLabel = p.g.callsNamed ("drawString").at (0);
    // The label starts 5 left of the middle of its section: 3 + 15.667 - 5 = 13.667.
    EXPECT_NEAR (firstLabel.numbers[0], (float) (3.0 + (94.0 / 3.0) / 2.0 - 5.0), 1e-4); // centred on its section
}

//==============================================================================
/** Snapshot of an envelope graph as the editor paints it: 100 x 60, wide lines. */
struct EnvelopePicture
{
    // Unlike the fixture above, this leaves the view's own drawing in place, so the picture is
    // painted through the JUCE host. All four stages are at 0.5, and the lines are 3 wide so that
    // the pixels probed lie fully inside them.
    explicit EnvelopePicture (const std::string& attributes)
    {
        controller = test::loadPatch ({ "+ name=\"envelopegraph\", size_width=\"100\", size_height=\"60\", frame_width=\"3\", "
                                        "draw_frame=\"0\", colour_back=\"ffffff\", colour_fore=\"ff0000\", "
                                        "attack=\"0.5\", decay=\"0.5\", sustain=\"0.5\", release=\"0.5\", "
                                        + attributes + "," });
        object = controller->getObjects().at (0);
        object->getUI();
        view = dynamic_cast<EnvelopeGraphControlUI*> (object->getView());
        view->init();
        host = KestroGraphicsJUCEInterface::of (view);
    }

    std::unique_ptr<SimpleObjectController> controller;
    SimpleObject* object = nullptr;
    EnvelopeGraphControlUI* view = nullptr;
    KestroGraphicsJUCEInterface* host = nullptr;
};

TEST (EnvelopeGraphSnapshot, ThePeakIsInTheForegroundColour)
{
    EnvelopePicture e ("");
    test::ViewSnapshot snapshot (*e.host, 100, 60);
    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "envelopegraph");

    // The peak: x = 3 + 23.5, y = 4 from the top.
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 26, 5), juce::Colour (0xffff0000));
    // Image rows count from the top, so row 15 is y 45 in the view, well above the sustain line at
    // y 30. Only the background can show there.
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 60, 15), juce::Colour (0xffffffff)); // above the sustain
}

TEST (EnvelopeGraphSnapshot, AHoveredSectionIsFilledWithTheHighlight)
{
    EnvelopePicture e ("section_highlight_col=\"00ff00\"");
    test::ViewSnapshot snapshot (*e.host, 100, 60);
    snapshot.take(); // the sections are laid out by a paint
    // The hover selects the sustain section, 50 to 73.5. The second snapshot is the one checked,
    // as the first was painted before anything was selected.
    e.view->onMouseMoved ({ 60, 30 });
    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "envelopegraph-hover");

    EXPECT_EQ (test::ViewSnapshot::pixel (image, 60, 15), juce::Colour (0xff00ff00)); // inside the sustain section
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 90, 15), juce::Colour (0xffffffff)); // the release's is not lit
}
} // namespace
