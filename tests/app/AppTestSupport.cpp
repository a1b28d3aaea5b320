/*
 * Support for tests of the standalone application: a throwaway HOME, the settings file, a fake
 * audio device and a processor that records what it is asked to render. A TemporaryHome has to
 * exist before the settings are opened, so that they are looked up in its folder.
 */
#include "AppTestSupport.h"

#include "app/KelvanePluginStandalone.h"

#include <cstdlib>

namespace test
{

TemporaryHome::TemporaryHome()
{
    // An unset HOME leaves previous empty, which the destructor takes as the sign to unset it
    // again.
    if (const char* h = std::getenv ("HOME"))
        previous = h;

    const auto base = previous.empty() ? juce::File::getSpecialLocation (juce::File::tempDirectory) : juce::File (previous);
    home = base.getChildFile ("app-home-" + juce::Uuid().toString());
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    // HOME is put back before the folder goes, so it never names a deleted one.
    if (previous.empty())
        unsetenv ("HOME");
    else
        setenv ("HOME", previous.c_str(), 1);

    home.deleteRecursively();
}

std::unique_ptr<juce::PropertiesFile> openStandaloneSettings()
{
    return std::make_unique<juce::PropertiesFile> (kelvane::PluginStandalone::getSettingsOptions());
}

//==============================================================================
FakeDevice::FakeDevice (int bufferSizeToAnnounce, int numInputs, int numOutputs)
    : juce::AudioIODevice ("fake", "fake"), bufferSize (bufferSizeToAnnounce)
{
    // Sets one bit per channel from bit 0: two inputs give bits 0 and 1.
    inputs.setRange (0, numInputs, true);
    outputs.setRange (0, numOutputs, true);
}

//==============================================================================
ProbeProcessor::ProbeProcessor (bool withInput, juce::String initialState)
    : juce::AudioProcessor (withInput ? BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                                         .withOutput ("Out", juce::AudioChannelSet::stereo(), true)
                                      : BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      state (std::move (initialState))
{
}

void ProbeProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Only the first 64 sizes are kept; later blocks are just counted, so rendering neither writes
    // past the array nor allocates.
    if (numBlocks < (int) blockSizes.size())
        blockSizes[(size_t) numBlocks] = buffer.getNumSamples();

    // Counting comes before the fill, so the first block writes 1 and differs from silence.
    ++numBlocks;

    // Without an input bus the output tells the blocks apart: block n writes n.
    if (getTotalNumInputChannels() == 0)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), (float) numBlocks, buffer.getNumSamples());
}

void ProbeProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // The bytes carry no terminating zero, so reading them back depends on the size passed along.
    destination.replaceAll (state.toRawUTF8(), state.getNumBytesAsUTF8());
}

void ProbeProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    state = juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes);
}

kelvane::StandalonePluginHolder::ProcessorFactory probeFactory (ProbeProcessor*& made, bool withInput, juce::String initialState)
{
    // made is captured by reference: the caller's variable must outlive every call of the factory.
    return [&made, withInput, initialState]
    {
        auto probe = std::make_unique<ProbeProcessor> (withInput, initialState);
        // Taken before ownership moves to the caller; the pointer is valid only as long as that
        // owner keeps the processor.
        made = probe.get();
        return std::unique_ptr<juce::AudioProcessor> (std::move (probe));
    };
}

} // namespace test
