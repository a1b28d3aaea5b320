#pragma once

#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleHost.h"
#include "presets/KV_DurablePropertiesFile.h"
#include "processor/AtomicWrapper.h"
#include "processor/HostChangesSinceState.h"
#include "processor/HostStateHandoff.h"
#include "processor/KestroPluginBase.h"
#include "processor/Lumetra_ObjectController.h"
#include "processor/MessageThreadPause.h"
#include "processor/PluginSaveBroadcaster.h"
#include "processor/SoundTail.h"
#include "processor/UserSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** The instrument's audio processor: owns the graph controller with the patch, the
    host parameter tree, the user settings, the per-user files and the preset store.

    Built, prepared and destroyed on the message thread, or on a host's thread while
    the message thread is held (a plug-in's message thread runs beside its host); processBlock runs on the
    audio thread and neither allocates, locks, logs nor touches files. Work the audio
    thread asks of the message thread (program-change loads, learn highlights,
    parked reloads) is picked up by runMessageThreadWork, which runs at each tick
    of the asynchronous requests (SimpleAsyncRequest). */
class KestroTestAudioProcessor final : private MessageThreadPause, // first base: made first, gone last
                                       public juce::AudioProcessor,
                                       public UserSettings::Listener,
                                       public PluginSaveBroadcaster,
                                       private SimpleHost,
                                       private juce::AudioProcessorListener,
                                       public juce::VST3ClientExtensions
{
public:
    using PatchManagerFactory = std::function<std::unique_ptr<kelvane::zbr::PatchManager> (juce::AudioProcessorValueTreeState&,
                                                                                           const juce::File& browserPropertiesFile)>;

    /** What a tool or test may set in place of the product's choices. */
    struct Options
    {
        /** Patch text loaded instead of the built-in patch, through the same loader. */
        std::optional<std::vector<std::string>> patchLines;
        /** Whether the standalone's MIDI channel filter applies; by default, as JUCE reports it. */
        std::optional<bool> standalone;
        /** Makes the preset store; none when empty. */
        PatchManagerFactory makePatchManager;
        /** Called with the controller before the patch loads (tools attach observers here). */
        std::function<void (SimpleObjectController&)> beforeLoad;
        /** What a VST3 wrapper hands the host's objects to; none when empty. */
        std::shared_ptr<juce::VST3ClientExtensions> vst3Extensions;
    };

    KestroTestAudioProcessor();
    explicit KestroTestAudioProcessor (Options options);
    ~KestroTestAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Lumetra FM"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** How long the sound lasts once the notes are released, from the patch's
        current settings (SoundTail). Any thread: it allocates and locks nothing. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    /** Makes the processor's editor; installed by the program, since the editor's
        library builds on this one. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (KestroTestAudioProcessor&);

    /** Installs the factory every later createEditor uses. Message thread. */
    static void setEditorFactory (EditorFactory factory) noexcept;

    /** The installed factory's editor; JUCE's generic editor when none is installed
        (tools and tests that never link the editor). */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    /** What the VST3 wrapper hands the host's component handler to (Options::vst3Extensions). */
    juce::VST3ClientExtensions* getVST3Extensions() const noexcept { return vst3Extensions.get(); }
    void setIComponentHandler (Steinberg::FUnknown* handler) override
    {
        if (vst3Extensions != nullptr)
            vst3Extensions->setIComponentHandler (handler);
    }

    /** One program: the instrument's starting sound. Its name is that of the
        current preset (what the face shows), so a host lists what plays; an LV2
        bundle's list is written by an instance that has the default preset
        current. Any thread. */
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    /** Program 0 loads the default preset (the factory preset with "alpha" 1), on
        the message thread; a host's thread waits for it as for a state. */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void userSettingChanged (const juce::Identifier& setting, const juce::var& value) override;

    /** Writes "browser_props.kelvane": the browser state with the preset store's per-user
        state. Not when the file could not be read at start for want of memory (here or
        by the store): it holds a state this run does not know. */
    void writeBrowserPropertiesToFile();

    /** Message thread: carries out what the audio thread asked for since the last call. */
    void runMessageThreadWork();

    /** The host parameter layout built from the patch's declared parameters; binds each
        host parameter to its framework parameter. A repeated name is logged and skipped. */
    juce::AudioProcessorValueTreeState::ParameterLayout getParameterLayout();

    /** The value of a local-parameter record in a preset's parameter block; nullopt
        when the block is too short or holds no such record. */
    static std::optional<float> findLocalParameter (const juce::MemoryBlock& block, const juce::String& name);

    //==============================================================================
    Lumetra_ObjectController& getController() noexcept { return controller; }
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return *parameters; }
    UserSettings& getUserSettings() noexcept { return userSettings; }
    /** The parameter tree's undo manager, which the editor hands to every view host. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    KV_DurablePropertiesFile& getSettingsFile() noexcept { return *settingsFile; }
    KV_DurablePropertiesFile& getMidiSettingsFile() noexcept { return *midiSettingsFile; }
    kelvane::zbr::PatchManager* getPatchManager() noexcept { return patchManager.get(); }
    juce::ValueTree& getBrowserProperties() noexcept { return browserProperties; }
    bool isStandaloneInstance() const noexcept { return isStandalone; }
    /** How many blocks so far carried sound (a sample above -90 dBFS, below the last
        bit of 16-bit audio); it wraps. Any thread; the audio thread counts. */
    uint32_t getAudibleBlockCount() const noexcept { return audibleBlocks.load (std::memory_order_relaxed); }
    /** The record patch objects consult through the host: its map gates "patchhandler". Message thread. */
    KestroPluginBase& getPluginBase() noexcept { return pluginBase; }

private:
    void build (Options options);

    // What the patch's objects ask of the host (message thread, but runsStandalone).
    bool runsStandalone() const noexcept override { return pluginBase.standalone; }
    void loadPatchFile (const std::string& path) override;
    void startFreshPatch() override;
    void beginParameterBatch (bool wholePatch) override;
    void endParameterBatch() override;
    /** Message thread: announces to the host every host parameter that changed since
        the host last heard it, once; with onlyHeldBack, only among those whose
        attachment held a value back. */
    void announceParameterBatch (bool onlyHeldBack = false);
    /** Any thread: announceParameterBatch on the message thread at the next turn of
        its loop, of every parameter when a whole-patch batch is unannounced. */
    void announceSoon();
    /** Message thread: selects and loads the default preset. */
    void loadDefaultPreset();
    /** Message thread: the default preset as the host's program, loaded as the host's state is. */
    void loadProgramForHost();
    /** Message thread, construction: every host parameter takes its parameter's
        value, taken as what the host has heard; nothing is announced. */
    void noteCurrentValuesAsHeard();
    /** Message thread: calls visit with the index of each host parameter and the
        attachment of the patch's parameter of that name (a reload moves it along). */
    void forEachHostAttachment (const std::function<void (size_t, KFParameter::JuceParameterAttachment&)>& visit);
    /** Message thread: runs what the last change queued for the audio side, with
        the audio side kept out, so a host's next block starts from it. */
    void runQueuedWork();
    /** Message thread: follows the tail's parameters (a reload replaces them) and
        tells the host when the tail changed (with construction over). */
    void updateTailLength();
    /** The tail's settings as the parameters hold them now. Any thread. */
    lumetra::SoundTail::Settings currentTailSettings() const noexcept;
    /** Any thread: notes what the host heard, and a value the host set for the
        next restore to keep. */
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void restoreState (const juce::MemoryBlock& data);
    /** Message thread: restores the state, then sets again the values the host set
        since it set the state. */
    void restoreKeepingLaterHostChanges (const juce::MemoryBlock& data);
    /** Message thread: restores the state a host set on another thread, if one still waits. */
    void restoreWaitingState();
    /** A host's thread: posts work to the message thread and waits for it to run
        (at most restoreWaitMilliseconds), unless this thread keeps the message
        thread locked, when it could never run before the wait ends. The work is
        skipped when the processor is gone by then. */
    void runOnMessageThreadAndWait (void (KestroTestAudioProcessor::*work)());
    /** Whether restoreState would take the bytes (a tree "Lumetra" in JUCE's state form). */
    static bool isProcessorState (const juce::MemoryBlock& data);
    void renderGraph (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float tempo, bool transportStopped) noexcept;
    void sendMidiNotifications (const juce::MidiBuffer& midi) noexcept;

    bool isStandalone = false;
    std::unique_ptr<KV_DurablePropertiesFile> settingsFile;
    /** The patch variables as the load left them: the patch's own values, not the
        user's, until an editor pushes the stored ones in. */
    std::map<std::string, std::string> variablesAtLoad;
    std::unique_ptr<KV_DurablePropertiesFile> midiSettingsFile;
    UserSettings userSettings;
    juce::UndoManager undoManager;
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameters;
    // Runs runMessageThreadWork at each tick of the asynchronous requests, so the poll
    // wakes the program no more often than they do.
    std::unique_ptr<SimpleAsyncRequest> messageThreadPoll;
    std::unique_ptr<kelvane::zbr::PatchManager> patchManager;
    std::shared_ptr<juce::VST3ClientExtensions> vst3Extensions;
    juce::ValueTree browserProperties;
    bool browserPropertiesUnread = false;
    Lumetra_ObjectController controller;
    KestroPluginBase pluginBase;
    juce::CachedValue<kelvane::AtomicWrapper<int>> activeMidiChannel;
    juce::MidiBuffer filteredMidi;
    bool wasPlaying = false;
    // Set while construction replays a setting to the tree's listeners.
    bool replayingUserSettings = false;
    juce::CachedValue<kelvane::AtomicWrapper<bool>> allowTailOff;

    // A host's state set off the message thread, until the message thread restored it.
    HostStateHandoff hostStateHandoff;
    // The host's parameter values since it last set a state, set again after the restore.
    std::unique_ptr<HostChangesSinceState> hostChangesSinceState;

    // Batches of host parameter changes (SimpleHost): their depth on the thread that
    // runs them, whether one of them may change the whole patch, the batching
    // controller and the count of held-back values from before, and each host
    // parameter's value as the host last heard it (the declared defaults until the first announcement; every announcement,
    // the host's own included, is noted on its thread).
    int parameterBatchDepth = 0;
    bool batchChangesWholePatch = false;
    const SimpleObjectController* outerBatchingController = nullptr;
    int heldBackBeforeBatch = 0;
    std::vector<std::atomic<float>> heardByHost;
    // The default preset of the construction waits to be announced until a host
    // prepares the processor (on a thread of its choice): JUCE's LV2 wrapper listens
    // only after the constructor returns. A whole-patch batch ended off the message
    // thread, or an announcement is posted to it.
    std::atomic<bool> defaultPresetUnannounced { false };
    std::atomic<bool> wholePatchUnannounced { false };
    std::atomic<bool> announcementPosted { false };
    // A batch the user set off (not the host's state) changed the patch: the next
    // announcement tells the host that its session changed.
    std::atomic<bool> stateChangeUnannounced { false };
    bool built = false;

    // Written by the audio thread, taken by the message thread.
    std::atomic<int> programChangeSlot { -1 };
    std::atomic<bool> programChangeRequested { false };
    std::atomic<uint32_t> audibleBlocks { 0 };

    // The parameters the tail is worked out from, read on any thread; they are kept
    // (message thread) so that a reload that replaces them leaves none dangling. The
    // settings the host was last told of, and the rate of the smoothers' part.
    static constexpr size_t numTailInputs = 10;
    std::array<std::atomic<const KFParameter*>, numTailInputs> tailInputs {};
    std::vector<std::shared_ptr<KFParameter>> tailInputsKept;
    std::optional<uint64_t> tailInputsFoundAt; // the declared list's change count when they were found
    std::optional<lumetra::SoundTail::Settings> tailSettings;
    std::atomic<double> tailRate { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (KestroTestAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroTestAudioProcessor)
};
