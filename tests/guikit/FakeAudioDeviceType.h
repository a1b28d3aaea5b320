/*
 * Stands in for audio hardware so that code using JUCE's device classes can run without any. A
 * FakeAudioDeviceType holds a list of FakeDeviceInfo records, answers name and index queries from
 * it, and createDevice hands a copy of the matching record to a new FakeAudioDevice. The device
 * reports what its record says, and open() either fails or stores the setup that the getters
 * return afterwards. No audio callback is ever called.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace test
{

/** What one fake device offers. */
struct FakeDeviceInfo
{
    juce::String name;
    juce::StringArray outputs, inputs;
    juce::Array<double> rates { 48000.0 };
    juce::Array<int> sizes { 128 };
    bool failsToOpen = false;
};

/** A device that opens at once (or fails with "cannot open <name>") and never plays. */
class FakeAudioDevice final : public juce::AudioIODevice
{
public:
    explicit FakeAudioDevice (FakeDeviceInfo i) : juce::AudioIODevice (i.name, "Fake"), info (std::move (i)) {}

    juce::StringArray getOutputChannelNames() override { return info.outputs; }
    juce::StringArray getInputChannelNames() override { return info.inputs; }
    juce::Array<double> getAvailableSampleRates() override { return info.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return info.sizes; }
    // The last listed size is the default, so sizes { 64, 128 } give 128; JUCE's getLast returns 0
    // for an empty array.
    int getDefaultBufferSize() override { return info.sizes.getLast(); }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        // Fails before any member changes, so isOpen() and the current settings stay as they were.
        // JUCE reads a non-empty string as the error and an empty one as success.
        if (info.failsToOpen)
            return "cannot open " + info.name;
        activeIns = ins;
        activeOuts = outs;
        // A rate or size of 0 or less asks for the default: rates { 44100, 48000 } and sizes { 64,
        // 128 } opened with 0 and 0 run at 44100 with 128 samples.
        sampleRate = rate > 0 ? rate : info.rates.getFirst();
        bufferSize = size > 0 ? size : getDefaultBufferSize();
        opened = true;
        return {};
    }

    // Only the flag is cleared; the channels, rate and size of the last open() can still be read.
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    FakeDeviceInfo info;
    juce::BigInteger activeIns, activeOuts;
    double sampleRate = 0;
    int bufferSize = 0;
    bool opened = false;
};

/** A device type with a fixed list of devices; outputs and inputs are one device. */
class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (const juce::String& nameOfType, std::vector<FakeDeviceInfo> devicesToOffer)
        : juce::AudioIODeviceType (nameOfType), devices (std::move (devicesToOffer))
    {
    }

    void scanForDevices() override {}

    // Names keep the order of the list, so a position here is also the device index. The flag for
    // inputs or outputs is ignored because both directions share one list.
    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names;
        for (auto& d : devices)
            names.add (d.name);
        return names;
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        // Matches by name, not by object, so any device with a listed name is found; devices
        // sharing a name all give the index of the first. An unlisted name gives -1, as null does.
        return device == nullptr ? -1 : getDeviceNames (false).indexOf (device->getName());
    }

    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // The output name wins when both are given: "A" for output and "B" for input creates "A".
        // The input name counts only when the output name is empty.
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        for (auto& d : devices)
            if (d.name == name)
                return new FakeAudioDevice (d);
        return nullptr;
    }

private:
    std::vector<FakeDeviceInfo> devices;
};

} // namespace test
