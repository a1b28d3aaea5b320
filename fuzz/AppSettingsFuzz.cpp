// Feeds arbitrary text as the "audioSetup" and "filterState" values of the program's
// settings file, read the way the program reads them at start: the saved device
// setup into an audio device manager, the processor state into the processor on the
// built-in patch. The device manager knows only devices that open nothing, so no
// input reaches a sound card or a JACK server running on the machine. Any crash,
// hang or sanitizer report is a bug.

#include "FuzzProcessor.h"
#include "NamePool.h"
#include "app/StandalonePluginHolder.h"
#include "presets/CheckedXml.h"

#include <cstddef>
#include <cstdint>

namespace
{
/** A device that accepts any setup within its ranges and never runs a callback. */
class QuietDevice final : public juce::AudioIODevice
{
public:
    QuietDevice (const juce::String& deviceName, const juce::String& deviceType) : juce::AudioIODevice (deviceName, deviceType) {}

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        activeInputs = inputs;
        activeInputs.setRange (2, juce::jmax (0, activeInputs.getHighestBit() + 1 - 2), false);
        activeOutputs = outputs;
        activeOutputs.setRange (2, juce::jmax (0, activeOutputs.getHighestBit() + 1 - 2), false);
        sampleRate = getAvailableSampleRates().contains (rate) ? rate : 44100.0;
        bufferSize = getAvailableBufferSizes().contains (size) ? size : 512;
        isOpenNow = true;
        return {};
    }

    void close() override { isOpenNow = false; }
    bool isOpen() override { return isOpenNow; }
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 44100.0;
    int bufferSize = 512;
    bool isOpenNow = false, playing = false;
};

/** A device type of the program's names ("ALSA", "JACK") with two quiet devices. */
class QuietDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit QuietDeviceType (const juce::String& name) : juce::AudioIODeviceType (name) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "default", "system" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? getDeviceNames (false).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return getTypeName() == "ALSA"; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        return getDeviceNames (false).contains (name) ? new QuietDevice (name, getTypeName()) : nullptr;
    }
};

juce::AudioDeviceManager& deviceManager()
{
    static auto* manager = []
    {
        auto* made = new juce::AudioDeviceManager(); // kept for the whole process
        // Added before the first use, so JUCE makes none of its own types.
        made->addAudioDeviceType (std::make_unique<QuietDeviceType> ("ALSA"));
        made->addAudioDeviceType (std::make_unique<QuietDeviceType> ("JACK"));
        return made;
    }();

    return *manager;
}
} // namespace

// The processor is built before the first input, so that input's time limit
// covers the input alone.
extern "C" int LLVMFuzzerInitialize (int*, char***);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzsupport::processor();
    auto& devices = deviceManager();

    // Values come out of a settings file that was read as well-formed UTF-8 XML.
    if (! CheckedXml::isWellFormedUtf8 (data, size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::PropertySet settings;
    settings.setValue ("audioSetup", text);
    settings.setValue ("filterState", text);

    const auto setup = kelvane::StandalonePluginHolder::readSavedDeviceSetup (settings);
    devices.initialise (0, 2, setup.get(), true);
    devices.closeAudioDevice();

    kelvane::StandalonePluginHolder::restoreSavedPluginState (settings, processor);
    processor.runMessageThreadWork();
    fuzzsupport::sweepNamePool();
    return 0;
}
