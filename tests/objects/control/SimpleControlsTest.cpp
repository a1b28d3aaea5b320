/*
 * Loads single GUI controls (number boxes, slider, knob, switch, buttons, menu, label) into a
 * small test patch and checks how their models behave. Typically a number goes into an inlet, and
 * the outlet record, the stored value and the attribute text are then compared. Tables of cases
 * drive the defaults and the number handling; later tests cover bound parameters, queued output,
 * hiding and the token that guards closures. The sending thread matters throughout: on the test's
 * own thread a changed attribute is visible when the send returns, while from a second thread it
 * changes only once pumpMessages() has run.
 */
#include "AllocationGuard.h"
#include "MessagePump.h"
#include "PatchHarness.h"
#include "ControlModelPatch.h"
#include "engine/KFParameter.h"
#include "objects/control/SimpleControls.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Attrs = std::vector<std::pair<std::string, std::string>>;

/** Runs work on a thread that is not the message thread, as the audio thread would. */
template <typename Work>
void onOtherThread (Work work)
{
    // Joining before returning makes the call synchronous: work may capture the caller's locals by
    // reference, and whatever it did is visible to the checks that follow.
    std::thread t (work);
    t.join();
}

// Gathers one outlet's numbers into a list, so that a single comparison covers how many were sent,
// their values and their order.
std::vector<float> floatsSent (test::Patch& p, int outlet)
{
    std::vector<float> list;

    for (const auto& m : p.sent (outlet))
        list.push_back (m.number);

    return list;
}

//==============================================================================
struct DefaultsCase
{
    // Doubles as the expected type name and, through the lambda at the end of the table, as the
    // suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* description;
    const char* categories;
    std::vector<std::string> inlets, outlets;
    // Only the keys listed here are compared; a default that a row leaves out goes unchecked.
    Attrs attributes;
};

class ControlDefaults : public ::testing::TestWithParam<DefaultsCase> {};
} // namespace

TEST_P (ControlDefaults, PortsDescriptionsAndAttributeDefaults)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.name);
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();

    EXPECT_EQ (o->getTypeName(), c.name);
    EXPECT_EQ (o->getDescription(), c.description);
    EXPECT_EQ (o->getCategories(), c.categories);

    // Asserted, not just expected, because the loop indexes the object's inlets by the table's
    // length and would read past the end of a shorter list.
    ASSERT_EQ (o->getNumInlets(), (int) c.inlets.size());
    for (size_t i = 0; i < c.inlets.size(); ++i)
    {
        EXPECT_EQ (o->getInlets()[i]->description, c.inlets[i]);
        EXPECT_EQ (o->getInlets()[i]->type, CONTYPE_FLOAT);
    }

    ASSERT_EQ (o->getNumOutlets(), (int) c.outlets.size());
    for (size_t i = 0; i < c.outlets.size(); ++i)
    {
        EXPECT_EQ (o->getOutlets()[i]->description, c.outlets[i]);
        EXPECT_EQ (o->getOutlets()[i]->type, CONTYPE_FLOAT);
    }

    for (const auto& [key, value] : c.attributes)
        EXPECT_EQ (o->getAttributes().getAttribute (key), value) << key;

    EXPECT_FALSE (o->isRealtime());
}

// The texts are compared exactly, including the space that ends the two text button descriptions.
// An empty port list, as for label's outlets or parametergetter's inlets, asserts that there are
// none.
INSTANTIATE_TEST_SUITE_P (
    Table, ControlDefaults,
    ::testing::Values (
        DefaultsCase { "numberbox", "gui object for displaying and changing numbers", "Basic, UI, Data", { "in" }, { "out" },
                       { { "number", "0.0" }, { "integer", "0" }, { "size_width", "61" }, { "realtime", "0" } } },
        DefaultsCase { "number", "gui object for reading and displaying numbers", "Basic, UI, Data", { "in" }, { "out" },
                       { { "number", "0.0" }, { "integer", "0" }, { "size_width", "61" }, { "realtime", "0" } } },
        DefaultsCase { "sliderui", "gui slider object", "UI", { "in" }, { "out" },
                       { { "number", "" }, { "integer", "0" }, { "min", "0" }, { "max", "1" }, { "size_width", "100" },
                         { "size_height", "20" }, { "realtime", "0" } } },
        DefaultsCase { "knobui", "gui knob object", "UI", { "input number" }, { "output number" },
                       { { "number", "" }, { "integer", "0" }, { "min", "0" }, { "max", "1" }, { "size_width", "30" },
                         { "size_height", "30" }, { "realtime", "0" } } },
        DefaultsCase { "switchui", "gui switch object", "UI", { "in" }, { "out" },
                       { { "value", "" }, { "size_width", "20" }, { "size_height", "40" }, { "realtime", "0" } } },
        DefaultsCase { "buttonui", "gui toggle button object", "UI", { "input" }, { "output" },
                       { { "value", "" }, { "realtime", "0" } } },
        DefaultsCase { "textbuttonui", "gui button for displaying text ", "Basic, UI, Text", { "input" }, { "output", "string output" },
                       { { "text", "textbutton" }, { "target-value", "1" }, { "realtime", "0" }, { "value", "" } } },
        DefaultsCase { "multitextbuttonui", "gui button for displaying multiple text ", "Basic, UI, Text", { "input" }, { "output" },
                       { { "text", "text1,text2,text3" }, { "realtime", "0" }, { "value", "" } } },
        DefaultsCase { "optionmenu", "gui object for displaying text options", "UI, Text", { "number" }, { "number", "string value" },
                       { { "number", "0.0" }, { "options", "option1,option2,option3" }, { "realtime", "0" } } },
        DefaultsCase { "label", "gui object for displaying text", "Basic, UI, Text", { "text" }, {},
                       { { "text", "label" }, { "draw_background", "0" }, { "draw_frame", "0" } } },
        DefaultsCase { "bangui", "gui button object for bang signals", "Basic, UI", { "input" }, { "output" },
                       { { "activeColour", "80FF00" } } },
        DefaultsCase { "parametersetter", "only for setting parameter values", "utility", { "set param value" }, {}, {} },
        DefaultsCase { "parametergetter", "only for GETTING parameter values", "utility", {}, { "param value" }, {} }),
    [] (const ::testing::TestParamInfo<DefaultsCase>& row) { return std::string (row.param.name); });

TEST (ControlModels, PatchTextWinsOverDefaultsAndSetsTheMembers)
{
    auto p = test::patchWithObject ("knobui", { { "number", "0.5" }, { "min", "-1" }, { "max", "2" }, { "realtime", "1" } });
    ASSERT_TRUE (p.ok()) << p.error();
    auto* knob = dynamic_cast<SimpleKnobUI*> (p->target());
    ASSERT_NE (knob, nullptr);

    EXPECT_EQ (knob->getAttributes().getAttribute ("min"), "-1");
    EXPECT_EQ (knob->getAttributes().getAttribute ("max"), "2");
    EXPECT_TRUE (knob->isRealtime());

    // The limits are the constructor's: -0.5 is inside them, 3 is not.
    p->sendFloat (0, -0.5f);
    // Default limits of 0 and 1 would have turned -0.5 into 0 and the 3 below into 1, so these two
    // results show that the patch's limits reached the members and not just the attribute store.
    EXPECT_FLOAT_EQ (knob->getValue(), -0.5f);
    p->sendFloat (0, 3.0f);
    EXPECT_FLOAT_EQ (knob->getValue(), 2.0f);
}

//==============================================================================
struct CommitCase
{
    const char* name;
    Attrs attributes;
    float in;
    const char* valueKey;
    const char* text; // the value attribute after the commit
};

class NumericCommit : public ::testing::TestWithParam<CommitCase> {};

TEST_P (NumericCommit, StoresTheCandidateWritesItsTextAndEmitsIt)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.name, c.attributes);
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendFloat (0, c.in);

    EXPECT_EQ (p->target()->getAttributes().getAttribute (c.valueKey), c.text);
    ASSERT_EQ (p->count (0), 1);
    // std::to_string prints six decimals, as the stored text has, so 0.1234567 is compared as
    // "0.123457" and the emitted number needs no tolerance.
    EXPECT_EQ (std::to_string (p->lastFloat (0)), c.text);
}

// Slider and knob clamp as if the upper limit came last: for min 2 and max 1 an input of 0.5 is
// raised to 2 and then cut to 1, and 5 ends at 1 as well. The number box has no limits, so 1000
// passes in spite of max 1. Integer mode and the switch cut towards zero (2.9 gives 2, -7.8 gives
// -7, -2.5 gives -2). The button gives 1 for 7, and 0 for 0.5 and -3.
INSTANTIATE_TEST_SUITE_P (
    Table, NumericCommit,
    ::testing::Values (
        CommitCase { "sliderui", {}, 1.7f, "number", "1.000000" },
        CommitCase { "sliderui", {}, 0.1234567f, "number", "0.123457" },
        CommitCase { "sliderui", { { "min", "-1" } }, -3.0f, "number", "-1.000000" },
        CommitCase { "sliderui", { { "min", "2" }, { "max", "1" } }, 0.5f, "number", "1.000000" },
        CommitCase { "sliderui", { { "min", "2" }, { "max", "1" } }, 5.0f, "number", "1.000000" },
        CommitCase { "sliderui", { { "integer", "1" }, { "max", "10" } }, 2.9f, "number", "2.000000" },
        CommitCase { "knobui", { { "integer", "1" }, { "max", "10" } }, 2.9f, "number", "2.000000" },
        CommitCase { "knobui", {}, 0.4316019f, "number", "0.431602" },
        CommitCase { "numberbox", { { "max", "1" } }, 1000.0f, "number", "1000.000000" },
        CommitCase { "numberbox", {}, 648.0000001f, "number", "648.000000" },
        CommitCase { "numberbox", { { "integer", "1" } }, -7.8f, "number", "-7.000000" },
        CommitCase { "switchui", {}, 1.5f, "value", "1.000000" },
        CommitCase { "switchui", {}, -2.5f, "value", "-2.000000" },
        CommitCase { "buttonui", {}, 7.0f, "value", "1.000000" },
        CommitCase { "buttonui", { { "value", "1" } }, -3.0f, "value", "0.000000" },
        CommitCase { "buttonui", {}, 0.5f, "value", "0.000000" }),
    [] (const auto& row) { return test::caseName (row.param.name, row.param.attributes, "in", row.param.in); });

TEST (ControlModels, IntegerAttributeIsReadAtEveryCallBySliderButFixedForKnob)
{
    for (const char* name : { "sliderui", "knobui" })
    {
        SCOPED_TRACE (name);
        // The raised max keeps 2.5 clear of the default upper limit of 1, so that only the integer
        // setting can change it.
        auto p = test::patchWithObject (name, { { "integer", "1" }, { "max", "10" } });
        ASSERT_TRUE (p.ok()) << p.error();

        p->sendString (0, "@integer 0");
        p->sendFloat (0, 2.5f);

        const bool isKnob = std::string (name) == "knobui";
        // Turning the attribute off after loading reaches the slider, which now passes 2.5; the
        // knob goes by the setting it was built with and still cuts to 2.
        EXPECT_FLOAT_EQ (p->lastFloat (0), isKnob ? 2.0f : 2.5f);
    }
}

TEST (ControlModels, UnchangedValueIsEmittedEveryTimeWithoutRefresh)
{
    for (const char* name : { "numberbox", "sliderui", "knobui", "switchui", "buttonui" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        const char* key = (std::string (name) == "switchui" || std::string (name) == "buttonui") ? "value" : "number";

        p->sendFloat (0, 1.0f);
        // The first 1.0 changed the value, so its text is already written. A refresh caused by the
        // repeats would replace this marker with "1.000000" and so give itself away.
        p->target()->setAttribute (key, "marker");
        p->sendFloat (0, 1.0f);
        p->sendFloat (0, 1.0f);

        EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { 1.0f, 1.0f, 1.0f }));
        EXPECT_EQ (p->target()->getAttributes().getAttribute (key), "marker"); // no refresh ran
    }
}

TEST (ControlModels, SwitchComparesTheNumberBeforeTruncating)
{
    auto p = test::patchWithObject ("switchui", { { "value", "1" } });
    ASSERT_TRUE (p.ok()) << p.error();
    p->target()->setAttribute ("value", "marker");

    p->sendFloat (0, 1.0f);
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("value"), "marker");

    // 1.5 differs from the stored 1 and therefore counts as a change, although it is cut to 1 as
    // well. Comparing after the cut would have left the marker in place.
    p->sendFloat (0, 1.5f);
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("value"), "1.000000");
    EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { 1.0f, 1.0f }));
}

struct IntegerChangeCase
{
    const char* route;
    Attrs attrs;
    void (*setUp) (test::Patch&);
    void (*change) (test::Patch&);
    float before, after; // what 2.5 gives before and after the change
};

void noSetUp (test::Patch&) {}

TEST (ControlModels, NumberBoxesFollowEveryChangeOfIntegerBetweenNumbers)
{
    // Each row flips the setting by another route. In the last two "integer" holds a variable's
    // name: with snap at 1 the box cuts 2.5 to 2, and while snap does not exist it passes 2.5
    // whole, so creating the variable has to be noticed as well as changing it.
    const IntegerChangeCase cases[] {
        { "message", { { "integer", "1" } }, noSetUp, [] (test::Patch& p) { p->sendString (0, "@integer 0"); }, 2.0f, 2.5f },
        { "store written directly", { { "integer", "0" } }, noSetUp,
          [] (test::Patch& p) { p->target()->getAttributes().setAttribute ("integer", "1"); }, 2.5f, 2.0f },
        { "named variable cleared", { { "integer", "snap" } },
          [] (test::Patch& p) { p->controller().setVariableValue ("snap", "1"); },
          [] (test::Patch& p) { p->controller().setVariableValue ("snap", "0"); }, 2.0f, 2.5f },
        { "named variable made", { { "integer", "snap" } }, noSetUp,
          [] (test::Patch& p) { p->controller().setVariableValue ("snap", "1"); }, 2.5f, 2.0f },
    };

    for (const char* name : { "numberbox", "number" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (name) + ": " + c.route);
            auto p = test::patchWithObject (name, c.attrs);
            ASSERT_TRUE (p.ok()) << p.error();
            c.setUp (p);

            // Off the message thread nothing the box does writes its attributes, so
            // only the change can make it read "integer" again.
            onOtherThread ([&] { p->sendFloat (0, 2.5f); p->sendFloat (0, 2.5f); });
            c.change (p);
            onOtherThread ([&] { p->sendFloat (0, 2.5f); });

            // For the "message" row this reads 2, 2, 2.5: the box has used the old setting twice
            // before the change, so a stale copy of it would show up as a third 2.
            EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { c.before, c.before, c.after }));
        }
}

TEST (ControlModels, NumberEmitsAndKeepsItsAttribute)
{
    auto p = test::patchWithObject ("number", { { "integer", "1" } });
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendFloat (0, 3.7f);
    p->sendFloat (0, 3.2f);

    EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { 3.0f, 3.0f }));
    EXPECT_FLOAT_EQ (dynamic_cast<SimpleNumber&> (*p->target()).getValue(), 3.0f);
    // Unlike numberbox, whose text follows the value, this object leaves the "number" it was
    // loaded with.
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("number"), "0.0");
}

TEST (ControlModels, TextReadsAsANumber)
{
    auto p = test::patchWithObject ("numberbox");
    ASSERT_TRUE (p.ok()) << p.error();

    // Text that is no number is not dropped: "abc" is taken as 0, emitted and written to the
    // attribute like any other value.
    p->sendString (0, "2.5");
    p->sendString (0, "abc");

    EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { 2.5f, 0.0f }));
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("number"), "0.000000");
}

//==============================================================================
TEST (ValueProtocol, BoundParameterAndListenerReceiveTheValueAndRecursionEnds)
{
    // Declared before the patch because locals are destroyed in reverse order: the counter has to
    // outlive the attachment that writes to it.
    int hostCalls = 0;
    auto p = test::patchFromLines ({ "- cut 0 0 1 0", "l lcut 0 0 1 3",
                                     test::objectLine ("sliderui", { { "parameter", "cut" }, { "listener", "lcut" } }) },
                                   0);
    ASSERT_TRUE (p.ok()) << p.error();
    auto* slider = p->target();
    ASSERT_NE (slider->getParameter(), nullptr);
    ASSERT_NE (slider->getListener(), nullptr);
    slider->getParameter()->setAttachment (std::make_unique<test::HostLinkCounter> (hostCalls));

    p->sendFloat (0, 0.5f);

    EXPECT_FLOAT_EQ (slider->getParameter()->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (slider->getListener()->getValue(), 0.5f);
    EXPECT_EQ (hostCalls, 1);
    EXPECT_EQ (slider->getAttributes().getAttribute ("number"), "0.500000");
    // The parameters pass their sender by, so nothing comes back into the slider: one output.
    EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { 0.5f }));

    // An unchanged value passes once and leaves parameters and host alone.
    p->clear();
    p->sendFloat (0, 0.5f);
    EXPECT_EQ (p->count (0), 1);
    EXPECT_EQ (hostCalls, 1);
}

TEST (ValueProtocol, ParameterThatClampsFeedsTheClampedValueBack)
{
    auto p = test::patchFromLines ({ "- cut 0 0 0.25 0", test::objectLine ("sliderui", { { "parameter", "cut" } }) }, 0);
    ASSERT_TRUE (p.ok()) << p.error();
    auto& slider = dynamic_cast<SimpleSliderUI&> (*p->target());

    // 0.8 is within the slider's own limits of 0 and 1, so it is the parameter, which stops at
    // 0.25, that forces the correction.
    p->sendFloat (0, 0.8f);

    EXPECT_FLOAT_EQ (slider.getValue(), 0.25f);
    EXPECT_FLOAT_EQ (slider.getParameter()->getValue(), 0.25f);
    // Only the last output is compared, which leaves open how many go out before the value
    // settles.
    EXPECT_FLOAT_EQ (p->lastFloat (0), 0.25f);
    EXPECT_EQ (slider.getAttributes().getAttribute ("number"), "0.250000");
}

TEST (ValueProtocol, RealtimeOutputWaitsForTheNextBlock)
{
    for (const bool isRealtime : { true, false })
    {
        SCOPED_TRACE (isRealtime ? "realtime" : "at once");
        auto p = test::patchWithObject ("knobui", { { "realtime", isRealtime ? "1" : "0" } });
        ASSERT_TRUE (p.ok()) << p.error();

        p->sendFloat (0, 0.2f);
        p->sendFloat (0, 0.4f);
        EXPECT_EQ (p->count (0), isRealtime ? 0 : 2);

        // A queued emission reads the value when the block starts.
        p->render (64);
        // Two queued emissions both read the value left by the second send, giving 0.4 twice; sent
        // at once, each number goes out as it was.
        EXPECT_EQ (floatsSent (p, 0), isRealtime ? (std::vector<float> { 0.4f, 0.4f }) : (std::vector<float> { 0.2f, 0.4f }));

        p->render (64);
        EXPECT_EQ (p->count (0), 2);
    }
}

TEST (ValueProtocol, ValueFromAnotherThreadPassesAtOnceAndLeavesParametersAlone)
{
    int hostCalls = 0;
    auto p = test::patchFromLines ({ "- cut 0 0 1 0", test::objectLine ("sliderui", { { "parameter", "cut" }, { "realtime", "1" } }) }, 0);
    ASSERT_TRUE (p.ok()) << p.error();
    // Runs whatever loading may have posted, so that it cannot be taken for an effect of the sends
    // from the other thread.
    test::pumpMessages();
    auto* slider = p->target();
    slider->getParameter()->setAttachment (std::make_unique<test::HostLinkCounter> (hostCalls));
    p->clear();

    onOtherThread ([&]
                   {
                       p->sendFloat (0, 0.3f);
                       p->sendFloat (0, 0.6f);
                   });

    // Realtime is on, yet both numbers have left with no block rendered: the queueing seen in the
    // test above does not apply to this thread.
    EXPECT_EQ (floatsSent (p, 0), (std::vector<float> { 0.3f, 0.6f }));
    EXPECT_FLOAT_EQ (slider->getParameter()->getValue(), 0.0f);
    EXPECT_EQ (hostCalls, 0);
    EXPECT_EQ (slider->getAttributes().getAttribute ("number"), "");

    // One coalesced refresh on the message thread sees the last value.
    test::pumpMessages();
    EXPECT_EQ (slider->getAttributes().getAttribute ("number"), "0.600000");
    EXPECT_EQ (p->count (0), 2);
}

TEST (ValueProtocol, ValueOnAnotherThreadDoesNotAllocate)
{
    auto p = test::patchWithObject ("numberbox");
    ASSERT_TRUE (p.ok()) << p.error();
    // Unplugged so that nothing behind the outlet runs, and possibly allocates, inside the
    // measured stretch.
    p->target()->getOutlets()[0]->disconnect();
    // Starts at a value no count can have, so a thread that failed to reach the check could not
    // pass for zero allocations.
    int allocations = -1;

    onOtherThread ([&]
                   {
                       p->sendFloat (0, 1.0f); // posts the refresh
                       test::ScopedAllocationCheck check;
                       // Printed with six decimals this number takes 17 characters, more than the
                       // 15 that libstdc++ keeps inside a std::string, so building the text on
                       // this thread would show up as an allocation.
                       p->sendFloat (0, 1234567936.0f);
                       p->sendFloat (0, 2.5f);
                       allocations = check.allocations();
                   });

    EXPECT_EQ (allocations, 0);
    test::pumpMessages();
    // The refresh posted by the first send is enough to bring the text to the last number.
    EXPECT_EQ (p->target()->getAttributes().getAttribute ("number"), "2.500000");
}

TEST (ValueProtocol, QueuedEmissionOfADeletedObjectDoesNotRun)
{
    auto p = test::patchWithObject ("sliderui", { { "realtime", "1" } });
    ASSERT_TRUE (p.ok()) << p.error();
    auto& c = p->controller();

    p->sendFloat (0, 0.5f);
    ASSERT_EQ (c.getEventQueue().size(), 1);

    // The controller has to drop the object first, while its index can still be read; after the
    // delete the target must not be touched.
    c.forgetObject ((size_t) p->target()->getIndex());
    delete p->target();
    p.object = nullptr;

    // Processed by hand in place of a block; an emission that still ran would use freed memory or
    // show up in the count below.
    c.getEventQueue().process();
    EXPECT_EQ (p->count (0), 0);
}

//==============================================================================
TEST (HideAndShow, KnobAndSliderApplyThemOnTheMessageThread)
{
    for (const char* name : { "knobui", "sliderui" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        auto& model = dynamic_cast<SimpleUIBaseClass&> (*p->target());

        p->sendString (0, "hide");
        EXPECT_TRUE (model.isHidden());
        EXPECT_EQ (model.getAttributes().getAttribute ("hide"), "1");

        // From another thread the attribute (and the view) follow only once the
        // message thread has run the refresh.
        onOtherThread ([&] { p->sendString (0, "show"); });
        // The flag has already flipped while the attribute lags, so code that reads the attribute
        // here sees the older state.
        EXPECT_FALSE (model.isHidden());
        EXPECT_EQ (model.getAttributes().getAttribute ("hide"), "1");

        test::pumpMessages();
        EXPECT_EQ (model.getAttributes().getAttribute ("hide"), "0");
        EXPECT_EQ (p->count (0), 0);
    }
}

TEST (HideAndShow, OtherModelsOnlySetTheFlag)
{
    auto p = test::patchWithObject ("buttonui");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& model = dynamic_cast<SimpleUIBaseClass&> (*p->target());

    p->sendString (0, "hide");
    EXPECT_TRUE (model.isHidden());
    // Still empty, where the knob and slider would hold "1": this model keeps the hidden state in
    // its flag alone.
    EXPECT_EQ (model.getAttributes().getAttribute ("hide"), "");
    EXPECT_EQ (p->count (0), 0);
}

TEST (LifeToken, ClosuresStopRunningOnceTheOwnerIsRetired)
{
    SimpleLifeToken idle;
    // A closure brackets its work with enter() and leave(), and may run only if enter() returned
    // true.
    ASSERT_TRUE (idle.enter());
    idle.leave();
    idle.retire (true);
    EXPECT_FALSE (idle.enter());

    // An owner destroyed from inside its own closure (not the message thread) cannot
    // wait for it; the closure's leave() then must not revive the token.
    SimpleLifeToken running;
    ASSERT_TRUE (running.enter());
    running.retire (false);
    // This leave() belongs to an enter() made before the token was retired; the pair is completed,
    // yet the token stays closed.
    running.leave();
    EXPECT_FALSE (running.enter());
}
