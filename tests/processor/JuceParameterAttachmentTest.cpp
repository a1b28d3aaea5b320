#include "processor/JuceParameterAttachment.h"

#include "PatchHarness.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "objects/control/SimpleControls.h"

#include <gtest/gtest.h>

namespace
{
class Follower final : public SimpleObject
{
public:
    Follower() : SimpleObject (0, nullptr) { addInlet ("value", CONTYPE_FLOAT); }
    void render (int) override {}
    void floatvalue (int, const float* v) override { values.push_back (*v); }
    std::vector<float> values;
};
} // namespace

TEST (JuceParameterAttachment, CarriesChangesBothWays)
{
    juce::AudioParameterFloat host (juce::ParameterID { "cutoff", 1 }, "Cutoff", 0.0f, 1.0f, 0.5f);
    auto p = KFParameter::create ("cutoff", 2.0f, 0.0f, 8.0f, KFParameterType_Int);
    Follower follower;
    p->addParent (&follower, 0);
    KFParameter::JuceParameterAttachment::attach (*p, host);

    host.setValueNotifyingHost (0.7f); // 5.6 truncated
    EXPECT_EQ (p->getValue(), 5.0f);
    EXPECT_EQ (follower.values, (std::vector<float> { 5.0f }));

    p->setValueNotifyingHost (4.0f);
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (host).getValue(), 0.5f);
    EXPECT_EQ (follower.values, (std::vector<float> { 5.0f, 4.0f })); // no echo from the host

    // a host value the parameter already holds pushes nothing
    host.setValueNotifyingHost (0.5f);
    EXPECT_EQ (follower.values.size(), 2u);

    p->setAttachment (nullptr); // unregisters: later host changes reach nothing
    host.setValueNotifyingHost (1.0f);
    EXPECT_EQ (p->getValue(), 4.0f);
}

namespace
{
/** What a host parameter announces to its listeners (the host's view of it). */
struct Announcements final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
};

/** "mix" with its host parameter, a knob bound to it and one more reader. */
class OneDirection : public ::testing::Test
{
protected:
    OneDirection()
    {
        parameter = controller->getDeclaredByName().at ("mix").get();
        knob = dynamic_cast<SimpleKnobUI*> (controller->getObjects().at (0));
        parameter->addParent (&reader, 0);
        KFParameter::JuceParameterAttachment::attach (*parameter, host);
        host.addListener (&heard);
    }

    ~OneDirection() override { host.removeListener (&heard); }

    // Before the controller, so it outlives the attachment, which stops listening to
    // it as the controller's parameters go.
    juce::AudioParameterFloat host { juce::ParameterID { "mix", 1 }, "Mix", 0.0f, 1.0f, 0.0f };
    std::unique_ptr<SimpleObjectController> controller = test::loadPatch (
        { "- mix 0.000000 0.000000 1.000000 0 Mix", "+ name=\"knobui\", parameter=\"mix\", min=\"0\", max=\"1\"," });
    KFParameter* parameter = nullptr;
    SimpleKnobUI* knob = nullptr;
    Follower reader;
    Announcements heard;
};
} // namespace

TEST_F (OneDirection, AHostChangeReachesEachReaderOnceAndIsNotSentBack)
{
    ASSERT_NE (knob, nullptr);

    // The knob keeps six decimals: it shows 0.123457 but leaves the host's value be.
    host.setValueNotifyingHost (0.1234567f);

    EXPECT_EQ (heard.values, (std::vector<float> { 0.1234567f })); // the host's own announcement only
    EXPECT_EQ (reader.values, (std::vector<float> { 0.1234567f }));
    EXPECT_EQ (parameter->getValue(), 0.1234567f);
    EXPECT_EQ (knob->getValue(), 0.123457f);

    // The same host value again changes nothing, so no reader is fed.
    host.setValueNotifyingHost (0.1234567f);
    EXPECT_EQ (reader.values.size(), 1u);
}

TEST_F (OneDirection, AFaceChangeReachesTheHostOnce)
{
    ASSERT_NE (knob, nullptr);
    const float turned = 0.25f;

    knob->floatvalue (0, &turned);

    EXPECT_EQ (heard.values, (std::vector<float> { 0.25f }));
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (host).getValue(), 0.25f);
    EXPECT_EQ (reader.values, (std::vector<float> { 0.25f }));

    // Turned to the value it holds: nothing changed, so neither host nor readers hear of it.
    knob->floatvalue (0, &turned);
    EXPECT_EQ (heard.values.size(), 1u);
    EXPECT_EQ (reader.values.size(), 1u);
}

TEST_F (OneDirection, TheFacesOwnAnnouncementIsNotTakenBackAsAHostChange)
{
    // A view host announces the parameter's value while it holds the parameter's
    // own announcement: the link lets it pass instead of setting the parameter again.
    parameter->setValue (0.5f);
    reader.values.clear();

    {
        const KFParameter::HostAnnouncementHold held (parameter);
        host.setValueNotifyingHost (0.9f);
    }

    EXPECT_TRUE (reader.values.empty());
    EXPECT_EQ (parameter->getValue(), 0.5f);

    // Outside the hold the same announcement is the host's change.
    host.setValueNotifyingHost (0.9f);
    EXPECT_EQ (reader.values, (std::vector<float> { 0.9f }));
}
