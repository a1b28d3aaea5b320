// The two operator panels of the built-in instrument's face, headless: which
// controls they hold, what each is bound to, and how the bound controls act as
// models of their parameters.

#include "FacePanels.h"

#include "objects/control/SimpleValueModel.h"

#include <algorithm>

namespace
{
using namespace test::face;
namespace table = test::instrument;

/** A control's parameter in each panel and its tooltip after "OPR1 " or "OPR2 ". */
struct Tip
{
    // Parameter bound in the OPR1 panel; the tests pick this or op2 by the panel's number.
    const char* op1;
    const char* op2;
    // In the tooltips table this is the part after the prefix, in wholeTooltips the complete text.
    const char* role;
};

// Both names are spelled out because one can't be derived from the other: "timbrtouch" pairs with
// "timbretouch2", and "op1modfbenv" with "op2modfbenvamt". Every row adds one to the expected
// tooltip count, so a control added to both panels needs a row here.
const Tip tooltips[] = {
    { "op1ringmod", "op2ringmod", "Ringmod" },
    { "op1carrierfreq", "op2carrierfreq", "Carrier Frequency" },
    { "op1vibratoamt", "op2vibratoamt", "Frequency LFO" },
    { "lfotouch", "lfotouch2", "Frequency LFO Aftertouch Amount" },
    { "op1modindex", "op2modindex", "Timbre" },
    { "op1modindexkey", "op2modindexkey", "Timbre Keyscaling - higher note results in (left) lower or (right) higher timbre amount" },
    { "op1modindexvel", "op2modindexvel", "Timbre Velocity Sensitivity" },
    { "op1modamt", "op2modamt", "Timbre Envelope Modulation (MOD Env)" },
    { "timbrtouch", "timbretouch2", "Timbre Aftertouch Amount" },
    { "op1wahamount", "op2wahamount", "Timbre LFO" },
    { "wahtouch", "wahtouch2", "Timbre LFO Aftertouch Amount" },
    { "op1carrierfb", "op2carrierfb", "Distortion" },
    { "op1carrierfbvel", "op2carrierfbvel", "Distortion Velocity Sensitivity" },
    { "op1carrierfbenv", "op2carrierfbenvamt", "Distortion Envelope Modulation (AMP Env)" },
    { "op1modfb", "op2modfb", "Brightness" },
    { "op1modfbvel", "op2modfbvel", "Brightness Velocity Sensitivity" },
    { "op1modfbenv", "op2modfbenvamt", "Brightness Envelope Modulation (MOD Env)" },
    { "op1pan", "op2pan", "Panning" },
    { "op1volume", "op2volume", "Volume" },
    { "op1ampvel", "op2ampvel", "Volume Velocity Sensitivity" },
    { "amptouchamt", "amptouch2", "Volume Aftertouch Amount" },
    { "op1tremoloamt", "op2tremoloamt", "Output LFO" },
    { "tremolotouch", "tremolotouch2", "Output LFO Aftertouch" },
    { "op1ampenvkey", "op2ampenvkey", "Amp Env Keyscale - higher note results in shorter (left) or longer (right) envelope times" },
    { "op1ampenvrpt", "op2ampenvrpt", "Amp Env Repeat Time" },
    { "op1modenvkey", "op2modenvkey", "Mod Env Keyscale - higher note results in shorter (left) or longer (right) envelope times" },
    { "op1modenvrpt", "op2modenvrpt", "Mod Env Repeat Time" },
    { "op1modfreq", "op2modfreq", "Harmonic Ratio" },
    { "op1fixfreq", "op2fixfreq", "Fixed Modulator Frequency Mode" },
    { "op1modlimit", "op2modlimit", "Timbre Limiting" },
};

/** Controls whose tooltip is the same whole text in both panels. */
const Tip wholeTooltips[] = {
    { "op1pantrem", "op2pantrem", "LFO modulates Pan or Volume" },
};

struct Panel
{
    int op;
    // Number of "knobui" objects anywhere in the panel; sliders, graphs and text buttons are not
    // in it.
    size_t knobs;
    // Compared as text with the group of each entry in table::declared.
    const char* group;
    // Value of the randomise button's "listener" attribute, by which the tests find that button.
    const char* randomiseListener;
    // Name under which a press of the randomise button is published.
    const char* bus;
};

// GoogleTest finds this overload through the argument's namespace and prints "OPR1" in failure
// messages instead of the struct's raw bytes.
void PrintTo (const Panel& p, std::ostream* os)
{
    *os << "OPR" << p.op;
}

// OPR2 has one knob more, the one bound to "crossmod". The listener names are not formed alike
// ("l_opr1rand", "l_op2rand"), so they are stored whole rather than built from the number.
const Panel panels[] = { { 1, 23, "OPR1", "l_opr1rand", "op1rand" }, { 2, 24, "OPR2", "l_op2rand", "op2rand" } };

class OperatorPanel : public BuiltInFace, public ::testing::WithParamInterface<Panel>
{
protected:
    SimpleObject& panel() { return operatorPanel (GetParam().op); }
    // Ends in a space so that a role can be appended directly: "OPR2 " and "Panning" give "OPR2
    // Panning".
    std::string prefix() const { return "OPR" + std::to_string (GetParam().op) + " "; }

    /** The parameters the panel binds, once per binding: "parameter" and the graphs' stage keys. */
    std::vector<std::string> bindings()
    {
        std::vector<std::string> names;

        for (auto* o : objectsIn (panel()))
            for (const char* key : { "parameter", "attack_param", "decay_param", "sustain_param", "release_param" })
                if (const auto name = o->getAttribute (key); ! name.empty())
                    names.push_back (name);

        // Sorted but not made unique: a parameter bound by two controls must stay in the list
        // twice for the comparison with the host group to fail.
        std::sort (names.begin(), names.end());
        return names;
    }

    SimpleValueModel& modelBoundTo (const std::string& parameter)
    {
        // The cast gives null both when no object has the parameter and when the object found is
        // not a value model, so the one check below covers both.
        auto* model = dynamic_cast<SimpleValueModel*> (withAttribute (panel(), "parameter", parameter));

        // Throwing lets callers use a plain reference; GoogleTest reports the exception as a
        // failure of the running test only.
        if (model == nullptr)
            throw std::runtime_error ("no control bound to " + parameter);

        return *model;
    }
};
} // namespace

TEST_P (OperatorPanel, HoldsItsKnobsAndTwoEnvelopeBoxes)
{
    EXPECT_EQ (named (panel(), "knobui").size(), GetParam().knobs);

    // A box: a container of its own holding a graph, a KEY and an RPT slider.
    int boxes = 0;

    for (auto* o : panel().getChildren())
    {
        // Only direct children are looked at, and each container among them counts as an envelope
        // box, so a container added for another purpose would break the count of two.
        if (dynamic_cast<SimpleContainer*> (o) == nullptr)
            continue;

        ++boxes;
        EXPECT_EQ (named (*o, "envelopegraph").size(), 1u);
        EXPECT_EQ (named (*o, "sliderui").size(), 2u);
    }

    EXPECT_EQ (boxes, 2);
    // With one graph found in each of the two boxes, a total of two over the whole panel leaves no
    // graph outside them.
    EXPECT_EQ (named (panel(), "envelopegraph").size(), 2u);

    // The cross-modulation knob stands in the OPR2 panel only.
    const auto all = objectsIn (panel());
    const auto crossmod = std::count_if (all.begin(), all.end(), [] (SimpleObject* o) { return o->getAttribute ("parameter") == "crossmod"; });
    EXPECT_EQ (crossmod, GetParam().op == 2 ? 1 : 0);
}

TEST_P (OperatorPanel, BindsExactlyTheParametersOfItsHostGroup)
{
    std::vector<std::string> group;

    for (const auto& d : table::declared)
        if (std::string (d.group) == GetParam().group)
            group.push_back (d.name);

    // Both lists are sorted the same way, so the comparison ignores order but still shows a
    // missing, a foreign or a repeated parameter.
    std::sort (group.begin(), group.end());

    // Each one once: a repeated binding would show up twice here.
    EXPECT_EQ (bindings(), group);
}

TEST_P (OperatorPanel, TooltipsNameTheOperatorAndTheRole)
{
    // Tallies the tooltips the panel should have: 30 roles, one whole text and the randomise
    // button make 32 for OPR1, and the cross-modulation knob makes 33 for OPR2.
    size_t expected = 0;

    for (const auto& t : tooltips)
    {
        const std::string parameter = GetParam().op == 1 ? t.op1 : t.op2;
        SCOPED_TRACE (parameter);

        if (auto* o = withAttribute (panel(), "parameter", parameter))
        {
            EXPECT_EQ (o->getAttribute ("tooltip"), prefix() + t.role);
        }

        // Counted even when no control was found: a missing control passes the check above
        // silently and shows up as a wrong total at the end.
        ++expected;
    }

    for (const auto& t : wholeTooltips)
    {
        if (auto* o = withAttribute (panel(), "parameter", GetParam().op == 1 ? t.op1 : t.op2))
        {
            EXPECT_EQ (o->getAttribute ("tooltip"), t.role);
        }

        ++expected;
    }

    auto* randomise = withAttribute (panel(), "listener", GetParam().randomiseListener);
    ASSERT_NE (randomise, nullptr);
    EXPECT_EQ (randomise->getAttribute ("tooltip"), "Randomise " + prefix() + "Parameters");
    ++expected;

    if (GetParam().op == 2)
    {
        EXPECT_EQ (withAttribute (panel(), "parameter", "crossmod")->getAttribute ("tooltip"), "Cross-modulation - Output of OPR2 is fed into OPR1");
        ++expected;
    }

    // No other object of the panel shows a tooltip (graphs and boxes have none).
    size_t withTooltip = 0;

    // Counts over the whole panel, so a tooltip on an object that no table lists pushes the total
    // above the expected one.
    for (auto* o : objectsIn (panel()))
        withTooltip += o->getAttribute ("tooltip").empty() ? 0 : 1;

    EXPECT_EQ (withTooltip, expected);
}

TEST_P (OperatorPanel, AfterLoadEveryControlAndGraphStageHoldsItsDefault)
{
    for (auto* o : objectsIn (panel()))
    {
        const auto parameter = o->getAttribute ("parameter");

        if (! parameter.empty())
        {
            auto* model = dynamic_cast<SimpleValueModel*> (o);
            // An assertion rather than an expectation, since the next line dereferences the model.
            ASSERT_NE (model, nullptr) << parameter;
            EXPECT_FLOAT_EQ (model->getValue(), declared (parameter).getDefaultValue()) << parameter;
        }

        if (o->getAttribute ("name") != "envelopegraph")
            continue;

        // The stored stage values of the patch text (attack 0.044016 and so on) no longer show.
        for (const char* stage : { "attack", "decay", "sustain", "release" })
        {
            // The graph names the parameter of each stage in its own attribute, "attack_param" for
            // "attack", and shows the value as text, so the number format has to match as well as
            // the value.
            const auto bound = o->getAttribute ((std::string (stage) + "_param").c_str());
            EXPECT_EQ (o->getAttribute (stage), fixed (declared (bound).getDefaultValue())) << bound;
        }

        // The repeat shown is the RPT slider's, which the box wires into the graph.
        const auto rpt = named (*o->getParent(), "sliderui");
        // A box has two sliders; the one whose parameter contains "rpt" is wanted, such as
        // "op1ampenvrpt" and not "op1ampenvkey".
        const auto repeat = std::find_if (rpt.begin(), rpt.end(), [] (SimpleObject* s) { return s->getAttribute ("parameter").find ("rpt") != std::string::npos; });
        ASSERT_NE (repeat, rpt.end());
        EXPECT_EQ (o->getAttribute ("repeat"), fixed (declared ((*repeat)->getAttribute ("parameter")).getDefaultValue()));
    }
}

TEST_P (OperatorPanel, AHostChangeOfARepeatReachesItsSliderAndItsGraph)
{
    // The two values differ so that crossed wiring shows: when "mod" is set to 0.7, the amp graph
    // must still show the 0.4 of the first pass.
    const struct
    {
        const char* envelope;
        float value;
    } cases[] = { { "amp", 0.4f }, { "mod", 0.7f } };

    for (const auto& c : cases)
    {
        const auto parameter = "op" + std::to_string (GetParam().op) + c.envelope + "envrpt";
        SCOPED_TRACE (parameter);
        auto& slider = modelBoundTo (parameter);
        const auto graphs = named (*slider.getParent(), "envelopegraph");
        ASSERT_EQ (graphs.size(), 1u);

        // The host call takes a normalised value from 0 to 1. The checks below expect the same
        // number back unscaled, which holds only while the repeat parameters themselves run from 0
        // to 1.
        hostParameter (parameter).setValueNotifyingHost (c.value);
        EXPECT_FLOAT_EQ (valueOf (parameter), c.value);
        EXPECT_FLOAT_EQ (slider.getValue(), c.value);
        EXPECT_EQ (graphs[0]->getAttribute ("repeat"), fixed (c.value));

        // The graph of the other box keeps its own repeat.
        for (auto* other : named (panel(), "envelopegraph"))
        {
            if (other != graphs[0])
            {
                EXPECT_NE (other->getAttribute ("repeat"), fixed (c.value));
            }
        }
    }
}

TEST_P (OperatorPanel, EachKnobSetsItsOwnParameterAndTellsTheHost)
{
    for (auto* knob : named (panel(), "knobui"))
    {
        const auto parameter = knob->getAttribute ("parameter");
        SCOPED_TRACE (parameter);
        auto& bound = declared (parameter);

        // Snapshot of every declared parameter, taken before the knob moves, to detect side
        // effects and to restore the knob's own value afterwards.
        std::map<std::string, float> before;

        for (const auto& [name, p] : controller().getDeclaredByName())
            before[name] = p->getValue();

        // Three quarters up the range; the carrier frequency knob moves in whole steps.
        const float v = knob->getAttribute ("integer") == "1" ? 7.0f : bound.getMinimum() + 0.75f * (bound.getMaximum() - bound.getMinimum());
        // Created anew for each knob and before the send, so the count covers this one move. The
        // restoring send at the end of the loop comes after the count is checked.
        HostLog host (hostParameter (parameter));
        send (*knob, v);

        EXPECT_FLOAT_EQ (bound.getValue(), v);
        EXPECT_EQ (host.changes, 1);

        for (const auto& [name, p] : controller().getDeclaredByName())
        {
            if (name != parameter)
            {
                // Compared exactly, without float tolerance, because a parameter nobody touched
                // must keep the very same value.
                EXPECT_EQ (p->getValue(), before[name]) << name << " moved too";
            }
        }

        // Puts the parameter back so that the next knob is tested from the same starting state.
        send (*knob, before[parameter]);
    }
}

TEST_P (OperatorPanel, FixAndLimitToggledTwiceReturnTheParameterAndTellTheHostTwice)
{
    for (const char* kind : { "fixfreq", "modlimit" })
    {
        const auto parameter = "op" + std::to_string (GetParam().op) + kind;
        SCOPED_TRACE (parameter);
        auto* control = withAttribute (panel(), "parameter", parameter);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getAttribute ("name"), "textbuttonui");

        const float start = valueOf (parameter);
        HostLog host (hostParameter (parameter));
        // Sends the opposite of the current state, so the test works from either default: from 0
        // it sends 1 and then 0, from 1 it sends 0 and then 1.
        send (*control, start == 0.0f ? 1.0f : 0.0f);
        EXPECT_NE (valueOf (parameter), start);
        send (*control, start);
        EXPECT_EQ (valueOf (parameter), start);
        EXPECT_EQ (host.changes, 2);
    }
}

TEST_P (OperatorPanel, RandomiseButtonPublishesZeroOnItsBusEachTimeAndStaysAtZero)
{
    auto* button = withAttribute (panel(), "listener", GetParam().randomiseListener);
    ASSERT_NE (button, nullptr);
    auto& bus = tapTheBus();
    // Both bus names are listed, not just this panel's, so that a message on the other panel's bus
    // would also reach the comparison below.
    bus.numeric = { "op1rand", "op2rand" };

    send (*button, 0.0f);
    // The same value again on purpose: a button that published only on a change of value would not
    // give the two entries expected below.
    send (*button, 0.0f);

    const std::vector<std::pair<std::string, float>> twice { { GetParam().bus, 0.0f }, { GetParam().bus, 0.0f } };
    EXPECT_EQ (bus.numbers, twice);
    EXPECT_EQ (dynamic_cast<SimpleValueModel&> (*button).getValue(), 0.0f);

    // Bound to its listener parameter only: nothing of the host's.
    EXPECT_TRUE (button->getAttribute ("parameter").empty());
    EXPECT_TRUE (button->getParameters().empty());
    EXPECT_EQ (controller().getListenerByName().at (GetParam().randomiseListener)->getValue(), 0.0f);
}

// Runs each test above once per panel. The last argument supplies the name suffix, which
// GoogleTest requires to be unique and free of spaces, here "OPR1" and "OPR2".
INSTANTIATE_TEST_SUITE_P (Face, OperatorPanel, ::testing::ValuesIn (panels),
                          [] (const ::testing::TestParamInfo<Panel>& p) { return std::string ("OPR") + std::to_string (p.param.op); });
