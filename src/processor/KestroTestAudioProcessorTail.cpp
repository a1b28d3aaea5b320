// The tail the host is told: worked out from the parameters that shape the sound's
// decay, on whatever thread the host asks.

#include "processor/KestroTestAudioProcessor.h"

#include <iterator>

namespace
{
// The parameters of SoundTail::Settings, in the order of its fields.
const std::string tailInputNames[] = { "op1volrelease", "op2volrelease", "op1ampenvkey", "op2ampenvkey", "op1modenvscale",
                                       "op2envscale",   "reverbmix",     "effects",      "reverbsize",   "reverbdensity" };
} // namespace

lumetra::SoundTail::Settings KestroTestAudioProcessor::currentTailSettings() const noexcept
{
    float values[numTailInputs] {};

    for (size_t i = 0; i < numTailInputs; ++i)
        if (const auto* p = tailInputs[i].load (std::memory_order_acquire))
            values[i] = p->getValue();

    lumetra::SoundTail::Settings s;
    s.op1Release = values[0];
    s.op2Release = values[1];
    s.op1Keyscale = values[2];
    s.op2Keyscale = values[3];
    s.eg1Offset = values[4];
    s.eg2Offset = values[5];
    s.reverbMix = values[6];
    s.effects = values[7];
    s.reverbSize = values[8];
    s.reverbDensity = values[9];
    return s;
}

double KestroTestAudioProcessor::getTailLengthSeconds() const
{
    return lumetra::SoundTail::seconds (currentTailSettings(), tailRate.load (std::memory_order_relaxed));
}

void KestroTestAudioProcessor::updateTailLength()
{
    static_assert (std::size (tailInputNames) == numTailInputs);
    const auto& declared = controller.getDeclaredByName();

    // Runs at every tick of the message thread's work: the names are looked up again
    // only after the declared list changed.
    const auto changes = controller.declaredChanges();

    for (size_t i = 0; i < numTailInputs && changes != tailInputsFoundAt; ++i)
    {
        const auto found = declared.find (tailInputNames[i]);
        auto* const now = found != declared.end() ? found->second.get() : nullptr;

        if (now != tailInputs[i].load (std::memory_order_relaxed))
        {
            if (now != nullptr)
                tailInputsKept.push_back (found->second);

            tailInputs[i].store (now, std::memory_order_release);
        }
    }

    tailInputsFoundAt = changes;
    const auto now = currentTailSettings();

    if (tailSettings.has_value() && *tailSettings == now)
        return;

    // JUCE's wrappers carry no word for a new tail of its own: hosts ask for it again
    // when they are told the processor's delays changed.
    const bool tell = tailSettings.has_value() && built;
    tailSettings = now;

    if (tell)
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true));
}
