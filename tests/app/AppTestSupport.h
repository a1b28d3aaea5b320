#pragma once

#include "app/StandalonePluginHolder.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <string>

namespace test
{

/** Points HOME at a fresh folder while alive, so every settings file starts absent.
    Message thread; ctest runs cases as parallel processes, so each folder is unique. */
class TemporaryHome final
{
public:
    TemporaryHome();
    ~TemporaryHome();

    juce::File getFolder() const { return home; }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    juce::File home;
    std::string previous;
};

/** The standalone settings file exactly as the application opens it. */
std::unique_ptr<juce::PropertiesFile> openStandaloneSettings();

/** A device that is never opened: it only answers what the host asks at start. */
class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice (int bufferSizeToAnnounce, int numInputs, int numOutputs);

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int bufferSize;
    juce::BigInteger inputs, outputs;
};

/** A processor the tests can see into: its state is a text, it counts the blocks
    it renders (without allocating) and, with an input bus, passes its input through. */
class ProbeProcessor final : public juce::AudioProcessor
{
public:
    explicit ProbeProcessor (bool withInput, juce::String initialState = {});

    const juce::String getName() const override { return "probe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::String state;
    std::array<int, 64> blockSizes {};
    int numBlocks = 0;
};

/** A host factory that makes a ProbeProcessor and remembers it. */
kelvane::StandalonePluginHolder::ProcessorFactory probeFactory (ProbeProcessor*& made, bool withInput,
                                                                juce::String initialState = {});

} // namespace test
