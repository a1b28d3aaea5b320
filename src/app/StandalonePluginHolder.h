#pragma once

#include "editor/StandaloneDeviceHost.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kelvane
{

/** Turns the instrument's processor into a running program: creates the processor,
    opens the audio and MIDI devices, feeds the device callback through a player into
    the processor and keeps the processor state, the device setup and the input-muting
    choice in the standalone settings file.

    Built, used and destroyed on the message thread; the device callbacks run on the
    audio device's thread and share only inputMuted with the message thread. */
class StandalonePluginHolder : public juce::AudioIODeviceCallback,
                               public gui::StandaloneDeviceHost,
                               private juce::Value::Listener
{
public:
    /** A preferred channel layout: inputs and outputs. */
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    /** Makes the processor in createPlugin; the instrument's own processor when empty.
        Tests hand in probes whose state and blocks they can observe. */
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    /** When the audio and MIDI devices open: in the constructor, or at the first
        openDevices() (or getDeviceManager()) call. The program opens them after its
        first frame, as opening a JACK client costs far more than drawing the face. */
    enum class DeviceStart
    {
        inConstructor,
        whenAsked
    };

    //==============================================================================
    /** Splits device blocks longer than the buffer size announced at device start, so
        the processor never sees more than it was prepared for. Audio thread for the
        block callback; it allocates nothing and takes no lock. */
    class CallbackMaxSizeEnforcer final : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& callbackTarget) : target (callbackTarget) {}
        ~CallbackMaxSizeEnforcer() override = default;

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

    private:
        juce::AudioIODeviceCallback& target;
        int maxBlockSize = 0;
        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;
        // Stands in for announced outputs a block comes without: the player writes
        // every output it was started with, whatever count a block gives.
        juce::AudioBuffer<float> spareOutputs;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackMaxSizeEnforcer)
    };

    //==============================================================================
    /** Creates the processor, restores its state and the muting choice and, unless
        told to wait, opens the devices from the settings (or the defaults). The
        settings file is not owned and may be null: then nothing is read or written. */
    StandalonePluginHolder (juce::PropertySet* settingsToUse,
                            const juce::String& preferredDefaultDeviceName = {},
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const juce::Array<PluginInOuts>& channels = {},
                            ProcessorFactory processorFactory = {},
                            DeviceStart deviceStart = DeviceStart::inConstructor);

    /** Deletes the processor, then stores the device setup and the muting choice. A
        device setup that was never opened is left as it was stored. */
    ~StandalonePluginHolder() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    /** Restores the muting choice and the processor state and hands the processor to
        the player; called by the constructor. */
    void init();

    /** Opens the audio and MIDI devices from the saved setup (or the defaults) the
        first time it is called; later calls do nothing. Each device type's list is
        scanned once. Message thread. */
    void openDevices();

    /** Whether openDevices() has run. */
    bool areDevicesOpened() const noexcept { return devicesOpened; }

    /** Writes the processor state into "filterState" (nothing without settings or processor). */
    void savePluginState();

    /** The device setup saved in "audioSetup", or null when there is none or it is
        not readable XML. */
    static std::unique_ptr<juce::XmlElement> readSavedDeviceSetup (const juce::PropertySet& settings);

    /** Hands the processor the state saved in "filterState"; false when there is no
        readable state. */
    static bool restoreSavedPluginState (const juce::PropertySet& settings, juce::AudioProcessor& processor);

    /** Device settings belong to the settings dialogue; nothing to show here. */
    void showAudioSettingsDialog() {}

    /** The channel counts the devices are opened with: the first preferred layout, or
        else the processor's main buses (0 for a missing bus). */
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    // What the settings dialogue reads of the device host. The dialogue lists the
    // devices, so asking for the manager opens them first.
    juce::AudioDeviceManager& getDeviceManager() override;
    juce::Value& getMuteInputValue() override { return muteInputValue; }
    bool isFeedbackLoopPossible() const override { return feedbackLoopPossible; }
    bool getPreferredChannelCounts (int& numIns, int& numOuts) const override;

    //==============================================================================
    juce::PropertySet* settingsFile = nullptr;
    std::unique_ptr<juce::AudioProcessor> hostedProcessor;
    juce::AudioDeviceManager audioDeviceManager;
    juce::AudioProcessorPlayer processorPlayer;
    juce::Array<PluginInOuts> preferredChannelLayouts;
    bool feedbackLoopPossible = true;

    /** Written on the message thread (valueChanged), read on the audio thread. */
    std::atomic<bool> inputMuted { true };
    juce::Value muteInputValue;
    juce::AudioBuffer<float> silentInput;
    CallbackMaxSizeEnforcer blockSplitter { *this };

protected:
    /** The device types the manager offers; JUCE's own list unless overridden. Called
        once, by openDevices(). */
    virtual void createDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types);

private:
    void valueChanged (juce::Value& value) override;

    /** With no saved setup, a running JACK server wins over ALSA's default. */
    void preferJackWhenServerAnswers();

    ProcessorFactory makeProcessor;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> preferredSetup;
    juce::String preferredDeviceName;
    bool devicesOpened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};

} // namespace kelvane
