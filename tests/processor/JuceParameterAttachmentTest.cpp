#include "processor/JuceParameterAttachment.h"

#include "engine/SimpleObject.h"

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
    EXPECT_EQ (p->value, 5.0f);
    EXPECT_EQ (follower.values, (std::vector<float> { 5.0f }));

    p->setValueNotifyingHost (4.0f);
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (host).getValue(), 0.5f);
    EXPECT_EQ (follower.values, (std::vector<float> { 5.0f, 4.0f })); // no echo from the host

    // a host value the parameter already holds pushes nothing
    host.setValueNotifyingHost (0.5f);
    EXPECT_EQ (follower.values.size(), 2u);

    p->attachment.reset(); // unregisters: later host changes reach nothing
    host.setValueNotifyingHost (1.0f);
    EXPECT_EQ (p->value, 4.0f);
}
