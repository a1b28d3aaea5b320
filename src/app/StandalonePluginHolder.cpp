#include "app/StandalonePluginHolder.h"

#include "editor/KestroTestAudioProcessorEditor.h"
#include "presets/CheckedXml.h"
#include "presets/Lumetra_PatchManager.h"
#include "processor/KestroTestAudioProcessor.h"

#include <algorithm>
#include <utility>

namespace kelvane
{

//==============================================================================
void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    maxBlockSize = device->getCurrentBufferSizeSamples();
    inputPointers.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits(), nullptr);
    outputPointers.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits(), nullptr);
    spareOutputs.setSize ((int) outputPointers.size(), std::max (1, maxBlockSize));
    target.audioDeviceAboutToStart (device);
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels,
    float* const* outputChannelData, int numOutputChannels,
    int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // The pointer tables were sized at device start; a device that hands over fewer
    // inputs than it announced gives only those. Missing or null outputs write into
    // the spare buffer (JACK's device hands over fewer while its ports change).
    const auto numIns = std::min ((int) inputPointers.size(), std::max (0, numInputChannels));
    const auto numDelivered = std::min ((int) outputPointers.size(), std::max (0, numOutputChannels));

    for (int position = 0; position < numSamples;)
    {
        // A device that announced 0 samples gets its whole block in one call;
        // otherwise the loop would never advance.
        const auto remaining = numSamples - position;
        const auto length = maxBlockSize > 0 ? std::min (maxBlockSize, remaining) : remaining;

        for (int i = 0; i < numIns; ++i)
            inputPointers[(size_t) i] = inputChannelData[i] != nullptr ? inputChannelData[i] + position : nullptr;

        // Only a device that announced no size gives blocks longer than the spare one.
        const auto spare = length <= spareOutputs.getNumSamples();
        const auto numOuts = spare ? (int) outputPointers.size() : numDelivered;

        for (int i = 0; i < numOuts; ++i)
        {
            auto* delivered = i < numDelivered ? outputChannelData[i] : nullptr;
            outputPointers[(size_t) i] = delivered != nullptr ? delivered + position
                                                              : (spare ? spareOutputs.getWritePointer (i) : nullptr);
        }

        target.audioDeviceIOCallbackWithContext (inputPointers.data(), numIns, outputPointers.data(), numOuts, length, context);
        position += length;
    }
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    target.audioDeviceStopped();
}

//==============================================================================
StandalonePluginHolder::StandalonePluginHolder (juce::PropertySet* settingsToUse,
                                                const juce::String& preferredDefaultDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const juce::Array<PluginInOuts>& channels,
                                                ProcessorFactory processorFactory,
                                                DeviceStart deviceStart)
    : settingsFile (settingsToUse),
      preferredChannelLayouts (channels),
      makeProcessor (std::move (processorFactory)),
      preferredDeviceName (preferredDefaultDeviceName)
{
    if (preferredSetupOptions != nullptr)
        preferredSetup = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    muteInputValue.addListener (this);
    muteInputValue.setValue (true);

    createPlugin();
    init();

    if (deviceStart == DeviceStart::inConstructor)
        openDevices();
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    // The processor goes first: its destructor writes its own files, which must be
    // on disk before the device setup is stored.
    deletePlugin();

    if (settingsFile != nullptr)
    {
        // Devices that never opened (a quit before the first frame) chose nothing: the
        // stored choice stays.
        if (devicesOpened || ! settingsFile->containsKey ("audioSetup"))
        {
            const auto setup = audioDeviceManager.createStateXml();
            settingsFile->setValue ("audioSetup", setup.get());
        }

        settingsFile->setValue ("shouldMuteInput", (bool) muteInputValue.getValue());
    }

    audioDeviceManager.removeMidiInputDeviceCallback ({}, &processorPlayer);
    audioDeviceManager.removeAudioCallback (&blockSplitter);
    muteInputValue.removeListener (this);
}

//==============================================================================
int StandalonePluginHolder::getNumInputChannels() const
{
    if (! preferredChannelLayouts.isEmpty())
        return preferredChannelLayouts.getReference (0).numIns;

    if (hostedProcessor == nullptr)
        return 0;

    auto* bus = hostedProcessor->getBus (true, 0);
    return bus != nullptr ? bus->getDefaultLayout().size() : 0;
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    if (! preferredChannelLayouts.isEmpty())
        return preferredChannelLayouts.getReference (0).numOuts;

    if (hostedProcessor == nullptr)
        return 0;

    auto* bus = hostedProcessor->getBus (false, 0);
    return bus != nullptr ? bus->getDefaultLayout().size() : 0;
}

void StandalonePluginHolder::createPlugin()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);

    if (makeProcessor)
    {
        hostedProcessor = makeProcessor();
    }
    else
    {
        KestroTestAudioProcessor::Options options;
        options.makePatchManager = lumetra::makePatchManager();
        hostedProcessor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
    }

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // The face's frame decodes while the window is built.
    if (auto* processor = dynamic_cast<KestroTestAudioProcessor*> (hostedProcessor.get()))
        KestroTestAudioProcessorEditor::prefetchArtwork (*processor);

    hostedProcessor->disableNonMainBuses();
    hostedProcessor->setRateAndBufferSizeDetails (44100, 512);

    feedbackLoopPossible = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    processorPlayer.setProcessor (nullptr);
    hostedProcessor = nullptr;

    // JUCE shuts down after the holder goes: the artwork workers started with the
    // plug-in must be done before then.
    KestroTestAudioProcessorEditor::finishPrefetch();
}

void StandalonePluginHolder::preferJackWhenServerAnswers()
{
    // The list is scanned on first use. JUCE's JACK type lists the clients of a
    // running server only; it never starts one.
    for (auto* type : audioDeviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == "JACK" && ! type->getDeviceNames (false).isEmpty())
        {
            // Not treated as the user's choice: "audioSetup" stays empty.
            audioDeviceManager.setCurrentAudioDeviceType (type->getTypeName(), false);
            return;
        }
    }
}

void StandalonePluginHolder::init()
{
    if (settingsFile != nullptr)
    {
        muteInputValue.setValue (settingsFile->getBoolValue ("shouldMuteInput", true));
        restoreSavedPluginState (*settingsFile, *hostedProcessor);
    }

    // Without a running device the player prepares nothing yet; the device's start
    // prepares the processor at the device's rate.
    processorPlayer.setProcessor (hostedProcessor.get());
}

void StandalonePluginHolder::createDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    audioDeviceManager.createAudioDeviceTypes (types);
}

void StandalonePluginHolder::openDevices()
{
    if (std::exchange (devicesOpened, true))
        return;

    // A manager that makes its own types scans each of them twice, and JACK's scan
    // opens a client of its own each time; types handed in are scanned once. (The
    // current type object is the first type, or none: asking does not scan.)
    if (audioDeviceManager.getCurrentDeviceTypeObject() == nullptr)
    {
        juce::OwnedArray<juce::AudioIODeviceType> types;
        createDeviceTypes (types);

        for (auto* type : types)
            audioDeviceManager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));

        types.clear (false);
    }

    audioDeviceManager.addAudioCallback (&blockSplitter);
    audioDeviceManager.addMidiInputDeviceCallback ({}, &processorPlayer);

    std::unique_ptr<juce::XmlElement> savedState;

    if (settingsFile != nullptr)
        savedState = readSavedDeviceSetup (*settingsFile);

    const auto ins = getNumInputChannels();
    auto outs = getNumOutputChannels();

    if (ins == 0 && outs == 0 && hostedProcessor != nullptr && hostedProcessor->isMidiEffect())
        outs = 1;

    const auto hasSavedSetup = savedState != nullptr && savedState->hasTagName ("DEVICESETUP");

    if (! hasSavedSetup && preferredSetup == nullptr && preferredDeviceName.isEmpty())
        preferJackWhenServerAnswers();

    // A device that cannot be opened leaves no device open; the user picks another
    // in the settings dialogue, so the error text has no reader here.
    audioDeviceManager.initialise (ins, outs, savedState.get(), true, preferredDeviceName, preferredSetup.get());
}

juce::AudioDeviceManager& StandalonePluginHolder::getDeviceManager()
{
    openDevices();
    return audioDeviceManager;
}

std::unique_ptr<juce::XmlElement> StandalonePluginHolder::readSavedDeviceSetup (const juce::PropertySet& settings)
{
    // Through the checked entry: the value comes from a file on disk, and JUCE's
    // parser never returns from some texts (a processing instruction inside an element).
    const auto text = settings.getValue ("audioSetup").toStdString();
    return CheckedXml::parse (text.data(), text.size());
}

bool StandalonePluginHolder::restoreSavedPluginState (const juce::PropertySet& settings, juce::AudioProcessor& processor)
{
    juce::MemoryBlock data;

    if (! CheckedXml::decodeMemoryBlock (settings.getValue ("filterState"), data) || data.getSize() == 0)
        return false;

    processor.setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

void StandalonePluginHolder::savePluginState()
{
    if (settingsFile == nullptr || hostedProcessor == nullptr)
        return;

    juce::MemoryBlock data;
    hostedProcessor->getStateInformation (data);
    settingsFile->setValue ("filterState", data.toBase64Encoding());
}

void StandalonePluginHolder::valueChanged (juce::Value& value)
{
    inputMuted.store ((bool) value.getValue());
}

//==============================================================================
void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    silentInput.setSize (device->getActiveInputChannels().countNumberOfSetBits(), device->getCurrentBufferSizeSamples());
    silentInput.clear();

    processorPlayer.audioDeviceAboutToStart (device);

    // The player's MIDI output goes to the default MIDI output, if the user chose one.
    processorPlayer.setMidiOutput (audioDeviceManager.getDefaultMidiOutput());
}

void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                               float* const* outputChannelData, int numOutputChannels,
                                                               int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (inputMuted.load() && numInputChannels > 0)
    {
        // The player may have written into the silent buffer last time; only a
        // non-clear buffer needs clearing.
        silentInput.clear();
        inputChannelData = silentInput.getArrayOfReadPointers();

        // A block longer than the silent buffer (a device that announced less than it
        // delivers) gets no inputs at all, which the player turns into silence too.
        numInputChannels = numSamples <= silentInput.getNumSamples() ? std::min (numInputChannels, silentInput.getNumChannels()) : 0;
    }

    processorPlayer.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                      numOutputChannels, numSamples, context);
}

void StandalonePluginHolder::audioDeviceStopped()
{
    processorPlayer.setMidiOutput (nullptr);
    processorPlayer.audioDeviceStopped();
    silentInput.setSize (0, 0);
}

bool StandalonePluginHolder::getPreferredChannelCounts (int& numIns, int& numOuts) const
{
    if (preferredChannelLayouts.isEmpty())
        return false;

    numIns = preferredChannelLayouts[0].numIns;
    numOuts = preferredChannelLayouts[0].numOuts;
    return true;
}

} // namespace kelvane
