#include "processor/KestroTestAudioProcessor.h"

#include "engine/SimpleObject.h"
#include "engine/SimpleUtility.h"
#include "objects/ObjectTable.h"
#include "patch/InstrumentPatch.h"
#include "presets/CheckedXml.h"
#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"
#include "presets/ParameterBlock.h"
#include "presets/Paths.h"
#include "processor/BrowserProperties.h"
#include "processor/JuceParameterAttachment.h"
#include "processor/MidiLearn.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

namespace
{
juce::PropertiesFile::Options propertiesOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".xml";
    options.folderName = "Kelvane/Lumetra FM";
    options.osxLibrarySubFolder = "Application Support/";
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.commonToAllUsers = false;
    return options;
}

/** The property file in our settings folder (JUCE's Linux default would lie elsewhere),
    checked before JUCE reads it. */
std::unique_ptr<KV_DurablePropertiesFile> openPropertiesFile (const juce::String& applicationName)
{
    const auto options = propertiesOptions (applicationName);
    return KV_DurablePropertiesFile::openChecked (Paths::getSettingsFolder().getChildFile (applicationName + options.filenameSuffix),
                                                  options);
}

// How long a host thread that sets a state waits for the message thread to restore it.
constexpr int restoreWaitMilliseconds = 1000;

// Set while this thread restores a host's state or loads the host's program: the
// parameter changes are the instrument's, not the host's, and no edit of the session.
thread_local bool restoringOnThisThread = false;

// Set while this thread announces a batch's values, which tells the host of the
// session's change once, at the batch's end.
thread_local bool announcingBatchOnThisThread = false;

bool isStandaloneWrapper()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}
} // namespace

//==============================================================================
KestroTestAudioProcessor::KestroTestAudioProcessor() : KestroTestAudioProcessor (Options {})
{
}

KestroTestAudioProcessor::KestroTestAudioProcessor (Options options)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    build (std::move (options));
}

void KestroTestAudioProcessor::build (Options options)
{
    isStandalone = options.standalone.has_value() ? *options.standalone : isStandaloneWrapper();
    vst3Extensions = std::move (options.vst3Extensions);
    lumetra::installObjectTable();
    lumetra::installBuiltInPatch();

    // userSettings, undoManager and the controller (queue, parameter slots) exist as members.
    controller.setUndoManager (undoManager);
    MidiLearn::makeLists (controller);

    Paths::getSettingsFolder().createDirectory();
    settingsFile = openPropertiesFile ("Lumetra FM");

    // Written at once only to create it: a file that is there already would be
    // rewritten with what was just read from it.
    if (! settingsFile->getFile().existsAsFile())
        settingsFile->save();

    midiSettingsFile = openPropertiesFile ("midi");

    // Written back at the next save.
    browserProperties = BrowserProperties::read (Paths::getBrowserPropertiesFile(), browserPropertiesUnread);

    pluginBase.processor = this;
    pluginBase.value = -1.0f;
    pluginBase.standalone = isStandalone;
    controller.setHost (this);
    // No editor yet: what only a view shows (the display voice) need not render.
    controller.setViewsShown (false);

    if (options.beforeLoad)
        options.beforeLoad (controller);

    if (options.patchLines.has_value())
        controller.loadPatchLines (*options.patchLines);
    else
        controller.loadBlueprint ({});

    parameters = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager, "VALUETREESTATE", getParameterLayout());
    hostChangesSinceState = std::make_unique<HostChangesSinceState> (getParameters().size());
    addListener (this);

    // What a host knows before it hears anything: the declared defaults.
    heardByHost = std::vector<std::atomic<float>> ((size_t) getParameters().size());

    for (int i = 0; i < getParameters().size(); ++i)
        heardByHost[(size_t) i].store (getParameters()[i]->getValue());

    if (options.makePatchManager)
        patchManager = options.makePatchManager (*parameters, Paths::getBrowserPropertiesFile());

    if (patchManager != nullptr)
    {
        patchManager->processor = this;
        patchManager->controller = &controller;
        controller.setPatchManager (patchManager.get());
    }

    controller.setUndoManager (undoManager);
    settingsFile->saveIfNeeded();
    MidiLearn::read (controller, *midiSettingsFile);

    auto& userTree = userSettings.getTree();
    activeMidiChannel.referTo (userTree, UserSettings::ActiveMidiChannel, nullptr, kelvane::AtomicWrapper<int> (0));
    allowTailOff.referTo (userTree, UserSettings::TailOffOnTransportStop, nullptr, kelvane::AtomicWrapper<bool> (false));
    addSaveListener (&userSettings);
    userTree.addListener (this);

    {
        // A replay changes no setting, so the file is not written for it.
        const juce::ScopedValueSetter<bool> replay (replayingUserSettings, true);
        userTree.sendPropertyChangeMessage (UserSettings::PitchBendAmount);
    }

    wasPlaying = false;

    if (patchManager != nullptr && wrapperType != wrapperType_AAX)
        patchManager->loadDefaultPatch();

    // Running what loading queued queues more (the objects hand their settings on to
    // the audio side the same way), so the queue is run until it stays empty: a host
    // may send a note in the very first block, whose MIDI is handled before the block
    // runs its queue, and the settings of the load would then come after the note.
    for (int round = 0; round < 8 && controller.getEventQueue().size() > 0; ++round)
        controller.getEventQueue().process();

    // A VST3 host's controller reads every value from the processor when it connects
    // (setComponentState), after this returns: it knows the default preset already.
    // Told it again as edits at the first prepare, the host would take them back into
    // the processor with its next block, after a state it restored in between.
    if (wrapperType == wrapperType_VST3)
        noteCurrentValuesAsHeard();

    updateTailLength();
    variablesAtLoad = controller.getVariables().data();

    // Picks up what the audio thread asked of the message thread: program-change
    // loads, learn highlights and parked reloads.
    messageThreadPoll = std::make_unique<SimpleAsyncRequest> ([this] { runMessageThreadWork(); }, SimpleAsyncRequest::EveryTick {});

    built = true;
    MessageThreadPause::release();
}

void KestroTestAudioProcessor::beginParameterBatch (bool wholePatch)
{
    if (parameterBatchDepth++ > 0)
    {
        batchChangesWholePatch = batchChangesWholePatch || wholePatch;
        return;
    }

    batchChangesWholePatch = wholePatch;
    outerBatchingController = KFParameter::JuceParameterAttachment::setBatchingOnThisThread (&controller);
    heldBackBeforeBatch = KFParameter::JuceParameterAttachment::exchangeHeldBackOnThisThread (0);
}

void KestroTestAudioProcessor::endParameterBatch()
{
    if (parameterBatchDepth == 0 || --parameterBatchDepth > 0)
        return;

    // An enclosing batch (another processor's on this thread) counts these too.
    const int heldBack = KFParameter::JuceParameterAttachment::exchangeHeldBackOnThisThread (0);
    KFParameter::JuceParameterAttachment::exchangeHeldBackOnThisThread (heldBackBeforeBatch + heldBack);
    KFParameter::JuceParameterAttachment::setBatchingOnThisThread (outerBatchingController);

    // Most notifications change no parameter at all.
    if (! batchChangesWholePatch && heldBack == 0)
        return;

    // A preset picked or loaded by a program change, or a patch randomised, is an
    // edit of the user's that the host's session has to keep; the host's own state
    // coming back is not.
    if (built && ! restoringOnThisThread)
        stateChangeUnannounced.store (true);

    // While the processor is built nobody listens yet (JUCE's LV2 wrapper makes its
    // listener after the constructor returns): the default preset is announced once
    // the host prepares the processor, or with the next whole-patch batch.
    if (! built)
    {
        defaultPresetUnannounced.store (true);
        return;
    }

    // A preset or a state: announced before its caller returns.
    if (batchChangesWholePatch && isMessageThread())
    {
        announceParameterBatch (false);
        return;
    }

    // What notifications set off is announced at the next turn of the message loop,
    // so that a parameter that several of them set (the randomisers of one click
    // share some) is announced once.
    if (batchChangesWholePatch)
        wholePatchUnannounced.store (true);

    announceSoon();
}

void KestroTestAudioProcessor::announceSoon()
{
    // One posted announcement covers every batch before it runs.
    if (announcementPosted.exchange (true))
        return;

    juce::WeakReference<KestroTestAudioProcessor> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (auto* processor = self.get())
        {
            processor->announcementPosted.store (false);
            processor->announceParameterBatch (! processor->wholePatchUnannounced.load());
        }
    });
}

void KestroTestAudioProcessor::announceParameterBatch (bool onlyHeldBack)
{
    if (! onlyHeldBack)
    {
        wholePatchUnannounced.store (false);
        defaultPresetUnannounced.store (false);
    }

    // An announcement is noted in heardByHost by audioProcessorParameterChanged.
    {
        const juce::ScopedValueSetter<bool> announcing (announcingBatchOnThisThread, true);

        forEachHostAttachment ([this, onlyHeldBack] (size_t i, KFParameter::JuceParameterAttachment& link)
        {
            if (! onlyHeldBack || link.heldBack())
                link.announceIfChanged (heardByHost[i].load());
        });
    }

    // A preset or a randomised patch may have changed the releases or the reverb.
    updateTailLength();

    // The host marks its session changed: some hosts (an LV2 host) take nothing of
    // the parameter announcements as an edit.
    if (stateChangeUnannounced.exchange (false))
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void KestroTestAudioProcessor::noteCurrentValuesAsHeard()
{
    defaultPresetUnannounced.store (false);
    wholePatchUnannounced.store (false);

    forEachHostAttachment ([this] (size_t i, KFParameter::JuceParameterAttachment& link)
    {
        heardByHost[i].store (link.takeValueUnannounced());
    });
}

void KestroTestAudioProcessor::forEachHostAttachment (
    const std::function<void (size_t, KFParameter::JuceParameterAttachment&)>& visit)
{
    const auto& hostParameters = getParameters();
    const auto& declared = controller.getDeclaredByName();

    for (int i = 0; i < hostParameters.size() && i < (int) heardByHost.size(); ++i)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (hostParameters[i]);

        if (ranged == nullptr)
            continue;

        // The attachment lives in the parameter of that name; a reload moves it along.
        if (const auto found = declared.find (ranged->getParameterID().toStdString()); found != declared.end())
            if (auto* link = dynamic_cast<KFParameter::JuceParameterAttachment*> (found->second->getAttachment()))
                visit ((size_t) i, *link);
    }
}

void KestroTestAudioProcessor::runQueuedWork()
{
    // With the audio side kept out, as construction does. A block that runs meanwhile
    // keeps the graph; it runs the queue itself.
    controller.changeGraph ([this]
    {
        // Running what loading queued queues more (the objects hand their settings on
        // to the audio side the same way), so the queue is run until it stays empty.
        for (int round = 0; round < 8 && controller.getEventQueue().size() > 0; ++round)
            controller.getEventQueue().process();
    });
}

void KestroTestAudioProcessor::loadPatchFile (const std::string& path)
{
    // An empty map lets nothing through; one that holds the path stops it.
    if (patchManager != nullptr && ! pluginBase.properties.empty() && pluginBase.properties.count (path) == 0)
        patchManager->handlePatchLoad (juce::String (path));
}

const juce::String KestroTestAudioProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String (controller.getPatchName()) : juce::String();
}

void KestroTestAudioProcessor::setCurrentProgram (int index)
{
    if (index != 0 || patchManager == nullptr)
        return;

    if (isMessageThread())
    {
        loadProgramForHost();
        return;
    }

    // As a state from a host's thread: loaded on the message thread, and waited for.
    runOnMessageThreadAndWait (&KestroTestAudioProcessor::loadProgramForHost);
}

void KestroTestAudioProcessor::loadProgramForHost()
{
    // The host chose it, as it sets a state: no edit of the session to tell it of.
    const juce::ScopedValueSetter<bool> restoring (restoringOnThisThread, true);
    loadDefaultPreset();
}

void KestroTestAudioProcessor::runOnMessageThreadAndWait (void (KestroTestAudioProcessor::*work)())
{
    juce::WeakReference<KestroTestAudioProcessor> self (this);
    auto done = std::make_shared<juce::WaitableEvent>();

    juce::MessageManager::callAsync ([self, done, work]
    {
        if (auto* processor = self.get())
            (processor->*work)();

        done->signal();
    });

    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && ! messageManager->currentThreadHasLockedMessageManager())
        done->wait (restoreWaitMilliseconds);
}

void KestroTestAudioProcessor::loadDefaultPreset()
{
    // The library deselects what it has selected first, so the preset loads even
    // when it is the one selected already.
    if (patchManager != nullptr)
        patchManager->loadDefaultPatch();

    // The program is in force when the host's call returns: a note in the next block
    // meets its settings, not the releases of the load that would come after it.
    runQueuedWork();
    updateTailLength();
}

void KestroTestAudioProcessor::startFreshPatch()
{
    if (patchManager == nullptr)
        return;

    auto metadata = patchManager->currentPatch.getChildWithName (kelvane::zbr::Identifiers::metaDataID);

    if (metadata.isValid())
        metadata.copyPropertiesFrom (kelvane::zbr::PatchManager::createTemplateMetadata(), nullptr);

    patchManager->currentPatchPath = juce::String();
    patchManager->publishCurrentPatch();
}

namespace
{
KestroTestAudioProcessor::EditorFactory installedEditorFactory = nullptr;
} // namespace

void KestroTestAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    installedEditorFactory = factory;
}

juce::AudioProcessorEditor* KestroTestAudioProcessor::createEditor()
{
    if (installedEditorFactory != nullptr)
        return installedEditorFactory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

KestroTestAudioProcessor::~KestroTestAudioProcessor()
{
    // Released only when the first base goes, after every member.
    MessageThreadPause::hold();
    messageThreadPoll.reset();
    removeListener (this);
    removeSaveListener (&userSettings);

    // A variable this run never changed still holds the patch's value, which is not
    // the user's: without an editor nothing pushed the stored one in. It is written
    // only when the file has none yet.
    for (const auto& [name, value] : controller.getVariables().data())
    {
        const auto key = juce::String (name);
        const auto loaded = variablesAtLoad.find (name);
        const bool changed = loaded == variablesAtLoad.end() || loaded->second != value;

        if (changed || ! settingsFile->containsKey (key))
            settingsFile->setValue (key, juce::String (value));
    }

    settingsFile->saveIfNeeded();

    // No block runs any more: table edits still queued (a clear) take effect before the save.
    controller.getEventQueue().process();
    MidiLearn::write (controller, *midiSettingsFile);
    writeBrowserPropertiesToFile();
    userSettings.getTree().removeListener (this);

    settingsFile.reset();
    midiSettingsFile.reset();
}

//==============================================================================
namespace
{
/** A continuous host parameter's range: linear, shown and stepped by the host in
    0.01 of its unit, but holding the patch's own value. JUCE's plain range would
    round every value it holds to the step, so a host would hear a preset's 0.0011
    as 0 and give the patch 0 back with its next automation point or its state. */
juce::NormalisableRange<float> hostRange (float minimum, float maximum)
{
    using Range = juce::NormalisableRange<float>;
    Range range (
        minimum, maximum,
        [] (float start, float end, float normalised) { return start + (end - start) * normalised; },
        [] (float start, float end, float value) { return end > start ? (value - start) / (end - start) : 0.0f; },
        [] (float start, float end, float value) { return juce::jlimit (start, juce::jmax (start, end), value); });
    range.interval = 0.01f;
    return range;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KestroTestAudioProcessor::getParameterLayout()
{
    auto opr1 = std::make_unique<juce::AudioProcessorParameterGroup> ("OPR1", "OPR1", " ");
    auto opr2 = std::make_unique<juce::AudioProcessorParameterGroup> ("OPR2", "OPR2", " ");
    auto lfo = std::make_unique<juce::AudioProcessorParameterGroup> ("LFO", "LFO", " ");
    auto macros = std::make_unique<juce::AudioProcessorParameterGroup> ("Macros", "Macros", " ");
    auto reverb = std::make_unique<juce::AudioProcessorParameterGroup> ("Reverb", "Reverb", " ");
    auto global = std::make_unique<juce::AudioProcessorParameterGroup> ("Global", "Global", " ");

    std::set<std::string> exposed;

    for (const auto& declared : controller.getDeclaredParameters())
    {
        auto& p = *declared;

        if (! KFParameter::isHostType (p.getType()))
            continue;

        // Host parameter IDs must be unique; a repeated name stays internal to the patch.
        if (! exposed.insert (p.getName()).second)
        {
            controller.log ("duplicate parameter name not exposed to the host: %s", p.getName().c_str());
            continue;
        }

        const juce::ParameterID id { juce::String (p.getName()), 1 };
        // The patch text writes a blank behind every word of a label; a host shows
        // the name without the last one.
        const auto label = juce::String (p.getLabel()).trimEnd();
        std::unique_ptr<juce::RangedAudioParameter> host;

        if (KFParameter::isWholeNumberType (p.getType()))
            host = std::make_unique<juce::AudioParameterInt> (id, label, (int) p.getMinimum(), (int) p.getMaximum(), (int) p.getDefaultValue());
        else
            host = std::make_unique<juce::AudioParameterFloat> (id, label, hostRange (p.getMinimum(), p.getMaximum()), p.getDefaultValue());

        KFParameter::JuceParameterAttachment::attach (p, *host, &controller);

        auto& group = label.contains ("O1")      ? opr1
                      : label.contains ("O2")    ? opr2
                      : label.contains ("LFO")   ? lfo
                      : label.contains ("Macro") ? macros
                                                 : global;
        group->addChild (std::move (host));
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (opr1), std::move (opr2), std::move (lfo), std::move (macros), std::move (reverb), std::move (global));
    return layout;
}

//==============================================================================
void KestroTestAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The host listens by now: it hears what the default preset changed.
    if (defaultPresetUnannounced.exchange (false))
    {
        wholePatchUnannounced.store (true);
        announceSoon();
    }

    controller.prepare (sampleRate, samplesPerBlock);

    // The smoothers' part of the tail is counted in samples.
    tailRate.store (sampleRate, std::memory_order_relaxed);

    // Room for a dense block of three-byte events (each takes 9 bytes in a MidiBuffer),
    // so that filtering does not allocate on the audio thread.
    filteredMidi.ensureSize ((size_t) juce::jmax (samplesPerBlock, 256) * 9);
}

void KestroTestAudioProcessor::reset()
{
    // Kept out while the graph changes, like every host call that reaches it. Off the
    // message thread it enters as a block does (a reset during a reload is moot: the
    // new objects start afresh); on it the audio side is kept out, or, while a block
    // runs, the reset waits for the start of the next one.
    auto resetObjects = [this]
    {
        for (auto* object : controller.getObjects())
            if (object != nullptr)
                object->reset();
    };

    if (! isMessageThread())
        controller.visitGraph (resetObjects);
    else if (! controller.changeGraph (resetObjects))
        controller.getEventQueue().push (resetObjects);
}

bool KestroTestAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

//==============================================================================
void KestroTestAudioProcessor::userSettingChanged (const juce::Identifier& setting, const juce::var& value)
{
    if (setting == UserSettings::MidiLearn)
    {
        const float on = (bool) value ? 1.0f : 0.0f;
        controller.notify ("togglemidicc", &on);
    }
    else if (setting == UserSettings::MidiClear)
    {
        const float on = (bool) value ? 1.0f : 0.0f;
        controller.notify ("midiccclear", &on);
    }
    else if (setting == UserSettings::VelocitySensitivity)
    {
        controller.setVariableValue ("velocitycurve", value.toString().toStdString());
    }
    else if (setting == UserSettings::DarkMode)
    {
        controller.setVariableValue ("darkmode", value.toString().toStdString());
    }
    else if (setting == UserSettings::PitchBendAmount)
    {
        controller.setVariableValue ("pitchbendamt", value.toString().toStdString());
    }

    if (! replayingUserSettings)
        userSettings.writeToFile();
}

void KestroTestAudioProcessor::writeBrowserPropertiesToFile()
{
    if (browserPropertiesUnread || (patchManager != nullptr && patchManager->browserStateUnread))
        return;

    juce::ValueTree tree ("BrowserProperties");
    using StateNodes = kelvane::zbr::PatchBrowserStateNodes;
    tree.setProperty (StateNodes::BrowserVisible, false, nullptr);
    tree.setProperty (StateNodes::ZBRFontSize, browserProperties.getProperty (StateNodes::ZBRFontSize), nullptr);

    // The store's state is written as the file's child in place, not copied first.
    juce::ValueTree perUserState;

    if (patchManager != nullptr)
        if (const auto& perUser = patchManager->getPerUserState(); perUser != nullptr)
            perUserState = *perUser;

    KV_GzipHandler::writeValueTreeToFile (tree, perUserState, Paths::getBrowserPropertiesFile());
}

void KestroTestAudioProcessor::runMessageThreadWork()
{
    if (programChangeRequested.exchange (false) && patchManager != nullptr)
        patchManager->loadProgramChangeSlot (programChangeSlot.load());

    // Only a parameter of the current patch is touched: a reload may have replaced it.
    if (auto* learned = controller.getMidiLearn().takeLearned())
        for (const auto& p : controller.getDeclaredParameters())
            if (p.get() == learned)
                for (auto* object : learned->getParents())
                    if (object != nullptr && object->getView() != nullptr)
                        object->getView()->midiLearnSelect (false);

    // A load requested while a block rendered was parked; it runs here, never on the
    // audio thread. Learned controllers and host links follow their parameters by name.
    controller.runMessageThreadWork();

    // Host automation, MIDI learn and the face change settings outside any batch.
    updateTailLength();
}

//==============================================================================
void KestroTestAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    callSaveListeners();
    writeBrowserPropertiesToFile();

    // A state set off the message thread and not yet restored there is the current one.
    if (hostStateHandoff.copyWaitingTo (destination))
        return;

    juce::ValueTree state ("Lumetra");

    auto appendPreset = [this, &state]
    {
        if (patchManager != nullptr)
            patchManager->appendStateInformation (state);
    };

    // The preset's parameters are read from the graph. A host thread waits out a
    // change of the graph (a reload ends without help from it); the message thread
    // cannot meet one, since changes run on it.
    if (isMessageThread())
        appendPreset();
    else
        while (! controller.visitGraph (appendPreset))
            std::this_thread::yield();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void KestroTestAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryBlock copy (data, (size_t) sizeInBytes);

    // Re-posted even when the calling thread holds the message manager's lock: the
    // restore pushes parameter values, and on any thread but the message thread the
    // objects would take that for the audio thread and act on it directly. Until the
    // message thread has restored it, the state waits in the handoff, where
    // getStateInformation finds it; a state that restore would turn away never waits.
    if (! isMessageThread())
    {
        if (! isProcessorState (copy))
            return;

        hostChangesSinceState->clear();
        hostStateHandoff.offer (copy);

        // Hosts carry on as if the state were in force once this returns (an LV2 host
        // sets it while it prepares, then plays and automates), so the call waits for
        // the restore. A message thread this thread keeps locked, or one that stays
        // busy, is not waited for: the state then stays waiting in the handoff.
        runOnMessageThreadAndWait (&KestroTestAudioProcessor::restoreWaitingState);
        return;
    }

    // A state still waiting is older than this one.
    hostStateHandoff.withdraw();
    hostChangesSinceState->clear();
    restoreKeepingLaterHostChanges (copy);
}

bool KestroTestAudioProcessor::isProcessorState (const juce::MemoryBlock& data)
{
    const auto xml = CheckedXml::fromBinaryState (data.getData(), data.getSize());
    return xml != nullptr && xml->hasTagName ("Lumetra");
}

void KestroTestAudioProcessor::restoreWaitingState()
{
    // Only the newest state waits: calls posted for older ones find it or nothing.
    if (const auto waiting = hostStateHandoff.waiting())
    {
        restoreKeepingLaterHostChanges (waiting->first);
        hostStateHandoff.finished (waiting->second);
    }
}

void KestroTestAudioProcessor::restoreKeepingLaterHostChanges (const juce::MemoryBlock& data)
{
    const juce::ScopedValueSetter<bool> restoring (restoringOnThisThread, true);
    restoreState (data);

    // What the host set since it set the state, before or during the restore, is
    // newer than the state and is set again. A value the host changes while this
    // runs is noted once more and set in the next round; a host that never stops
    // is left to the attachments after a few rounds.
    const auto& hostParameters = getParameters();

    for (int round = 0; round < 4; ++round)
    {
        const auto later = hostChangesSinceState->take();

        if (later.empty())
            break;

        for (const auto& [index, value] : later)
            hostParameters[index]->setValueNotifyingHost (value);
    }

    // The state is in force when the host's call returns: a note in the next block
    // meets its settings, not the releases of the load that would come after it.
    runQueuedWork();
    updateTailLength();
}

void KestroTestAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    if (juce::isPositiveAndBelow (parameterIndex, (int) heardByHost.size()))
        heardByHost[(size_t) parameterIndex].store (newValue);

    // The instrument's own values (a restore, the patch) are not the host's changes.
    if (! restoringOnThisThread && ! KFParameter::JuceParameterAttachment::isSendingToHost())
        hostChangesSinceState->note (parameterIndex, newValue);

    // An edit on the face, one value at a time: an LV2 host may take the plug-in's
    // patch:Set for no edit of its session (Ardour 7 does), so the session is told
    // as well. A VST3 host counts the edit itself.
    const bool instrumentsOwn = KFParameter::JuceParameterAttachment::isSendingToHost() || KFParameter::isAnyHostAnnouncementHeld();

    if (built && wrapperType == wrapperType_LV2 && instrumentsOwn && ! restoringOnThisThread && ! announcingBatchOnThisThread)
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void KestroTestAudioProcessor::restoreState (const juce::MemoryBlock& data)
{
    const auto xml = CheckedXml::fromBinaryState (data.getData(), data.getSize());

    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    // Another program's state, or a damaged one, changes nothing.
    if (! state.hasType ("Lumetra"))
        return;

    if (patchManager != nullptr)
        patchManager->restoreStateInformation (state);

    const auto encoded = state.getChildWithName ("parameter_data").getProperty ("data");

    if (encoded.isVoid())
        return;

    juce::MemoryBlock block;

    if (! lumetra::ParameterBlock::fromText (encoded.toString(), block))
        return;

    const auto value = findLocalParameter (block, "l_fxlfo");
    const auto found = controller.getListenerByName().find ("l_fxlfo");

    if (value.has_value() && found != controller.getListenerByName().end())
        found->second->setValue (*value);
}

std::optional<float> KestroTestAudioProcessor::findLocalParameter (const juce::MemoryBlock& block, const juce::String& name)
{
    const auto wanted = name.toStdString();
    std::optional<float> found;

    lumetra::ParameterBlock::visitLocals (block, [&] (const lumetra::ParameterBlock::Record& record)
    {
        if (! found.has_value() && record.name == wanted)
            found = record.value;
    });

    return found;
}
