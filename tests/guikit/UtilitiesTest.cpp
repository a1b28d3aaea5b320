/*
 * Checks the helpers that stand between JUCE's trees, parameters, tooltips and buttons and the
 * program's own code. The tree tests attach a listener to a root and compare, in order, what it
 * replays and forwards. The parameter tests change a value on the message thread, on another
 * thread or inside an audio-thread guard, then look at the callback before and after messages are
 * pumped. The rest repoint a shared handle, read and write values through a tooltip, and check
 * which image a button shows in each toggle state.
 */
#include "guikit/AsyncAudioParameterListener.h"
#include "guikit/DrawableButton.h"
#include "guikit/ProcessorParameterBase.h"
#include "guikit/SharedPointerHandle.h"
#include "guikit/TooltipClient.h"
#include "guikit/ValueTreeListener.h"
#include "support/AllocationGuard.h"
#include "support/CaseNames.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
const juce::Identifier idA ("a"), idB ("b"), idC ("c"), idD ("d"), idE ("e");

// Attaching reports properties that were set beforehand: first the root's own, then those of its
// child. The child counts as already present, so onChildAdded stays silent.
TEST (ValueTreeListener, AttachingReplaysTheTreeDepthFirst)
{
    juce::ValueTree root ("root");
    root.setProperty (idA, 1, nullptr).setProperty (idB, 2, nullptr);
    juce::ValueTree child ("child");
    child.setProperty (idC, 3, nullptr).setProperty (idD, 4, nullptr).setProperty (idE, 5, nullptr);
    root.appendChild (child, nullptr);

    // Another listener of the root hears only the child's replayed properties.
    juce::StringArray heardByOther;
    kelvane::ValueTreeListener other;
    other.onPropertyChanged = [&] (juce::ValueTree& t, const juce::Identifier& id) {
        heardByOther.add (t.getType().toString() + "." + id.toString());
    };
    // Added directly, not with attachTo, so it gets no replay of its own. What it hears comes from
    // the other listener's attaching, which sends the child's properties through the tree but not
    // the root's.
    root.addListener (&other);

    juce::StringArray heard;
    int added = 0;
    kelvane::ValueTreeListener listener;
    listener.onPropertyChanged = [&] (juce::ValueTree& t, const juce::Identifier& id) {
        heard.add (t.getType().toString() + "." + id.toString());
    };
    listener.onChildAdded = [&] (juce::ValueTree&, juce::ValueTree&) { ++added; };
    listener.attachTo (root);

    EXPECT_EQ (heard, juce::StringArray ({ "root.a", "root.b", "child.c", "child.d", "child.e" }));
    EXPECT_EQ (heardByOther, juce::StringArray ({ "child.c", "child.d", "child.e" }));
    EXPECT_EQ (added, 0);
    // A listener added by hand is taken off by hand before it goes out of scope; the one that used
    // attachTo detaches itself.
    root.removeListener (&other);
}

TEST (ValueTreeListener, ForwardsAndDetaches)
{
    juce::ValueTree root ("root");
    int properties = 0, added = 0, removedAt = -1;
    {
        kelvane::ValueTreeListener listener;
        listener.onPropertyChanged = [&] (juce::ValueTree&, const juce::Identifier&) { ++properties; };
        listener.onChildAdded = [&] (juce::ValueTree&, juce::ValueTree&) { ++added; };
        listener.onChildRemoved = [&] (juce::ValueTree&, juce::ValueTree&, int index) { removedAt = index; };
        listener.attachTo (root);

        // The new children carry no properties, so they raise only the added count. The one
        // property change comes from the second child, which a listener on the root hears as well.
        root.appendChild (juce::ValueTree ("x"), nullptr);
        root.appendChild (juce::ValueTree ("y"), nullptr);
        root.getChild (1).setProperty (idA, 1, nullptr);
        root.removeChild (1, nullptr);
        EXPECT_EQ (added, 2);
        EXPECT_EQ (properties, 1);
        EXPECT_EQ (removedAt, 1);
    }
    root.setProperty (idA, 2, nullptr); // the listener is gone and detached
    EXPECT_EQ (properties, 1);
}

// After c0.a is heard, "made" goes to index 0 and the order becomes made, c0, c1, c2. A replay
// that simply stepped to index 1 would report c0 again, so the replay must not depend on positions
// staying put.
TEST (ValueTreeListener, EveryChildIsReplayedOnceWhenTheListenerAddsChildren)
{
    juce::ValueTree root ("root");
    for (const char* name : { "c0", "c1", "c2" })
        root.appendChild (juce::ValueTree (name).setProperty (idA, 1, nullptr), nullptr);

    // A listener that puts a child in front of the one it hears about (a new row
    // sorted to the top): the children move while they are replayed.
    juce::StringArray heard;
    kelvane::ValueTreeListener listener;
    listener.onPropertyChanged = [&] (juce::ValueTree& t, const juce::Identifier& id)
    {
        heard.add (t.getType().toString() + "." + id.toString());
        // Inserts on the first call only; "made" has no property, so it adds nothing to the heard
        // list.
        if (heard.size() == 1)
            root.addChild (juce::ValueTree ("made"), 0, nullptr);
    };
    listener.attachTo (root);

    EXPECT_EQ (heard, juce::StringArray ({ "c0.a", "c1.a", "c2.a" }));
    EXPECT_EQ (root.getNumChildren(), 4);
}

// A parameter that can ask its listeners to ignore it.
class IgnorableParameter final : public juce::AudioParameterFloat, public kelvane::ProcessorParameterBase
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
};

struct RangeCase
{
    // The step of the range 0 to 4; 0 means that values are not snapped.
    float interval;
    // Position from 0 to 1, so 0.625 stands for 2.5 before snapping.
    float normalised;
    float expected;
};

class ParameterListener : public ::testing::TestWithParam<RangeCase> {};

TEST_P (ParameterListener, ValueInTheParameterRange)
{
    const auto rc = GetParam();
    juce::AudioParameterFloat parameter ("p", "P", juce::NormalisableRange<float> (0.0f, 4.0f, rc.interval), 0.0f);
    kelvane::AsyncAudioParameterListener listener;
    listener.attachTo (&parameter, {});
    // The listener is given the normalised position and getValue answers in the parameter's own
    // range, snapped to its interval.
    listener.setValueInternal (rc.normalised);
    EXPECT_FLOAT_EQ (listener.getValue(), rc.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, ParameterListener, ::testing::Values (
    RangeCase { 1.0f, 0.625f, 3.0f }, // 2.5 rounds away from zero
    RangeCase { 0.5f, 0.625f, 2.5f },
    RangeCase { 0.0f, 0.5f, 2.0f }),
    [] (const auto& row) { return test::caseName ("interval", row.param.interval, "at", row.param.normalised); });

// Nothing is pumped here: the callback has to run before setValueNotifyingHost returns. The single
// call also shows that attaching does not call back by itself; the starting value is read with
// getValue.
TEST (ParameterListenerThreads, MessageThreadChangeIsDeliveredAtOnce)
{
    juce::AudioParameterFloat parameter ("p", "P", juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f);
    kelvane::AsyncAudioParameterListener listener;
    std::vector<float> calls;
    listener.attachTo (&parameter, [&] (float v) { calls.push_back (v); });
    EXPECT_FLOAT_EQ (listener.getValue(), 0.0f);

    parameter.setValueNotifyingHost (0.5f);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_FLOAT_EQ (calls[0], 5.0f);
}

// Changes from another thread wait for the message thread and merge: 0.2 and 0.7 of a range of 10
// give one call with 7, and the 2 is never delivered.
TEST (ParameterListenerThreads, OtherThreadChangesGiveOneLaterCallWithTheLatestValue)
{
    juce::AudioParameterFloat parameter ("p", "P", juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f);
    kelvane::AsyncAudioParameterListener listener;
    std::vector<float> calls;
    listener.attachTo (&parameter, [&] (float v) { calls.push_back (v); });

    std::thread host ([&] {
        parameter.setValueNotifyingHost (0.2f);
        parameter.setValueNotifyingHost (0.7f);
    });
    // Joining first means both changes are complete, so the empty list shows that they are pending
    // and not merely late.
    host.join();
    EXPECT_TRUE (calls.empty());

    test::pumpMessages();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_FLOAT_EQ (calls[0], 7.0f);
}

TEST (ParameterListenerThreads, AudioThreadChangeNeitherAllocatesNorCallsBack)
{
    juce::AudioParameterFloat parameter ("p", "P", juce::NormalisableRange<float> (0.0f, 4.0f, 1.0f), 0.0f);
    kelvane::AsyncAudioParameterListener listener;
    int calls = 0;
    float last = -1.0f;
    listener.attachTo (&parameter, [&] (float v) { ++calls, last = v; });

    // The listener is called directly, so only its own work is measured for allocations. The
    // parameter itself stays at 0, and the 3 delivered later must come from the value handed over:
    // 0.625 of 4 is 2.5, snapped to 3.
    const auto allocations = test::allocationsOnAudioThread ([&] {
        listener.parameterValueChanged (parameter.getParameterIndex(), 0.3f);
        listener.parameterValueChanged (parameter.getParameterIndex(), 0.625f);
    });
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (calls, 0);

    test::pumpMessages();
    EXPECT_EQ (calls, 1);
    EXPECT_FLOAT_EQ (last, 3.0f);
}

TEST (ParameterListenerThreads, FlaggedParameterIsIgnored)
{
    IgnorableParameter parameter ("p", "P", juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f);
    kelvane::AsyncAudioParameterListener listener;
    int calls = 0;
    listener.attachTo (&parameter, [&] (float) { ++calls; });
    // While the flag is set the change is dropped, not held back: after it is cleared, the next
    // change gives one call in total.
    parameter.ignoreChanges = true;
    parameter.setValueNotifyingHost (0.5f);
    EXPECT_EQ (calls, 0);
    parameter.ignoreChanges = false;
    parameter.setValueNotifyingHost (0.6f);
    EXPECT_EQ (calls, 1);
}

// Copies share one slot, so a copy made while the handle was empty sees the object set later, and
// clearing through either one clears both.
TEST (SharedPointerHandle, RepointingReachesEveryCopy)
{
    kelvane::SharedPointerHandle<int> handle;
    auto copy = handle;
    EXPECT_FALSE (copy);
    handle.set (std::make_shared<int> (7));
    ASSERT_TRUE (copy);
    EXPECT_EQ (*copy, 7);

    // Holds no ownership, so it expires only if clearing the slot released the last reference; a
    // copy that kept its own pointer would keep the object alive.
    std::weak_ptr<int> weak = handle.getShared();
    copy.set (nullptr);
    EXPECT_EQ (handle.get(), nullptr);
    EXPECT_TRUE (weak.expired());
}

class Tooltip : public ::testing::Test
{
protected:
    // The size matters to the position test: with the component at the origin, the tip point (90,
    // 65) lies 10 inside the right edge and 15 below the bottom edge.
    Tooltip() { component.setSize (100, 50); client.component = &component; }

    // Declared before the client that refers to it, so it is destroyed after it.
    juce::Component component;
    kelvane::gui::TooltipClient client;
};

TEST_F (Tooltip, ParameterTextAndLabel)
{
    juce::AudioParameterFloat parameter ("gain", "Gain", juce::NormalisableRange<float> (-12.0f, 12.0f), 1.5f,
                                         juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
                                             [] (float v, int) { return juce::String (v, 1); }));
    client.parameter = &parameter;
    EXPECT_EQ (client.getTipContents(), "1.5dB");
    EXPECT_EQ (client.getTipPosition(), juce::Point<int> (90, 65));

    // The typed text is taken in the parameter's own units, not as a 0 to 1 position: "6" gives 6
    // dB.
    client.sendUpdate ("6");
    EXPECT_FLOAT_EQ (parameter.get(), 6.0f);
}

TEST_F (Tooltip, PropertyValueFormattedOrPlain)
{
    const juce::Identifier id ("macro");
    client.stateTree = juce::ValueTree ("state");
    EXPECT_EQ (client.getTipContents(), ""); // neither parameter nor property

    client.propertyID = id;
    client.stateTree.setProperty (id, 0.25, nullptr);
    EXPECT_EQ (client.getTipContents(), "0.25");
    // Formatting changes only the text shown. The later update "0.1" is stored as that number and
    // not read back as a percentage.
    client.formatValue = [] (double v) { return juce::String (v * 100.0, 0) + "%"; };
    EXPECT_EQ (client.getTipContents(), "25%");

    client.sendUpdate ("0.1");
    const auto stored = client.stateTree.getProperty (id);
    // The text has to be stored as a number, since a string in the tree would still display
    // correctly and hide the mistake.
    EXPECT_TRUE (stored.isDouble());
    EXPECT_EQ ((double) stored, (double) 0.1f); // the float's value, not 0.1
    EXPECT_NE ((double) stored, 0.1);
}

TEST (DrawableButton, ImagesFollowTheToggleMode)
{
    auto makeImage = [] (juce::Colour colour) {
        auto d = std::make_unique<juce::DrawableRectangle>();
        d->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
        d->setFill (colour);
        return d;
    };

    // A missing image or another kind of drawable gives transparent black, which matches none of
    // the test's colours, so the comparison fails without a null access.
    auto fillOf = [] (juce::Drawable* d) {
        auto* shape = dynamic_cast<juce::DrawableRectangle*> (d);
        return shape != nullptr ? shape->getFill().colour : juce::Colours::transparentBlack;
    };

    kelvane::gui::DrawableButton button ("b");
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_EQ (button.normalColour, juce::Colours::black);
    button.normalImage = makeImage (juce::Colours::red);
    button.overImage = makeImage (juce::Colours::green);
    button.downImage = makeImage (juce::Colours::blue);
    button.setImagesFromDrawables();

    EXPECT_EQ (fillOf (button.getNormalImage()), juce::Colours::red);
    EXPECT_EQ (fillOf (button.getOverImage()), juce::Colours::green);
    EXPECT_EQ (fillOf (button.getDownImage()), juce::Colours::blue);
    // With the toggle on, the normal image is the down drawable even though clicking does not
    // toggle this button yet.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (fillOf (button.getNormalImage()), juce::Colours::blue);

    // A toggling button: no over or down image, the down drawable when on.
    button.setToggleState (false, juce::dontSendNotification);
    button.setClickingTogglesState (true);
    // The images have to be set again after the toggle mode changes. The same three drawables
    // serve a second time, so the first call must leave them in place.
    button.setImagesFromDrawables();
    EXPECT_EQ (fillOf (button.getNormalImage()), juce::Colours::red);
    // With no over image set, JUCE falls back to the normal image of the current toggle state,
    // hence red when off and blue when on.
    EXPECT_EQ (fillOf (button.getOverImage()), juce::Colours::red);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (fillOf (button.getNormalImage()), juce::Colours::blue);
    EXPECT_EQ (fillOf (button.getOverImage()), juce::Colours::blue);
}
} // namespace
