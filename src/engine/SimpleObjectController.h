#pragma once

#include "engine/Attributes.h"
#include "engine/KFParameter.h"
#include "engine/KestroData.h"
#include "engine/PatchLog.h"
#include "engine/RealtimeEventQueue.h"
#include "engine/SimpleBlockRunner.h"
#include "engine/SimpleHost.h"
#include "engine/SimpleMidiLearn.h"
#include "engine/SimpleNotificationBus.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleParameterRegistry.h"
#include "engine/SimplePatchBuilder.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce { class UndoManager; }

class SimpleObject;
class SimpleOutlet;

/** What the controller needs of the editor: set by the editor while it exists.
    All calls on the message thread. */
class SimpleEditorLink
{
public:
    virtual ~SimpleEditorLink() = default;
    /** Stores a patch variable in the processor's settings file and saves it when changed. */
    virtual void storeVariable (const std::string& name, const std::string& value) = 0;
    virtual void openPatchBrowser() = 0;
    virtual void closePatchBrowser() = 0;
    virtual void savePatchBrowser (const std::string& text) = 0;
    /** A new batch of changes starts ("batchstart"): empties the preset information
        panel, puts the save dialogue's four tag lists on their first row and empties
        its author and notes (input-value tree and text fields). Nothing until the
        browser exists to fill it. */
    virtual void clearBrowserForNewBatch() {}
    /** The patch took a new name (setPatchName): the save dialogue's input-value
        tree and its name field take it. Nothing until the browser exists. */
    virtual void setBrowserPatchName (const std::string& /*name*/) {}
    /** The name strip's triangles: the browser's patch list steps to the
        previous or next preset, wrapping around, and loads it. Nothing until a
        browser with a patch list exists. Message thread. */
    virtual void selectPreviousPatch() {}
    virtual void selectNextPatch() {}

    // What the canvas-size and canvas-image objects need; they call these on the
    // message thread only. Nothing happens by default.
    /** The editor's current width and height in pixels. */
    virtual int getEditorWidth() const { return 0; }
    virtual int getEditorHeight() const { return 0; }
    /** Drops the fixed aspect ratio, sets the editor to width x height at its
        present position, then fixes the ratio to aspectRatio and repaints. */
    virtual void resizeEditor (int /*width*/, int /*height*/, double /*aspectRatio*/) {}
    /** Repaints the whole editor (a new canvas image). */
    virtual void repaintEditor() {}
};

/** An object that records into the controller's undo manager: setUndoManager
    hands the manager to every such object in the tree. Message thread. */
class SimpleUndoManagerUser
{
public:
    virtual ~SimpleUndoManagerUser() = default;
    virtual void setUndoManager (juce::UndoManager* manager) noexcept = 0;
};

/** The in-memory patch text that loadBlueprint reads. */
struct KestroTextFile
{
    std::vector<std::string> lines;
    std::string fileName;
};

/** Owns one patch graph and everything belonging to it: objects, parameters,
    patch variables, notification subscriptions, named data, header properties,
    the real-time event queue and the log. Builds the graph from patch text.

    Like juce::AudioProcessor it owns the audio side's life cycle: prepare on the
    message thread, process once per block on the audio thread, and every change
    of the graph from the message thread through changeGraph, which keeps the
    audio side out while it runs. The processor, patchrun and the test harness
    all drive the graph through these.

    The work is shared by four parts it composes and forwards to: the builder
    (SimplePatchBuilder: objects, connections, templates, loads), the parameter
    registry (SimpleParameterRegistry: parameters and variables), the notification
    bus (SimpleNotificationBus: notifications, named data, work after a load) and
    the block runner (SimpleBlockRunner: the gate, the sinks, the signal memory). */
class SimpleObjectController
{
public:
    SimpleObjectController();
    virtual ~SimpleObjectController();

    SimpleObjectController (const SimpleObjectController&) = delete;
    SimpleObjectController& operator= (const SimpleObjectController&) = delete;

    //==============================================================================
    /** Message thread: the sample rate every object renders at. When it changed,
        every object gets it at once; objects made later get it in the load pass.
        Below kMaxBlockSize, maxBlock also sizes the signal blocks: each signal outlet's
        block then holds maxBlock floats (rounded up to a cache line), packed with the
        others in load order, and a longer host block renders in passes of that many
        samples. Allocates; the audio side is kept out while the blocks move. */
    void prepare (double sampleRate, int maxBlock);

    /** The most samples one pass renders: the packed blocks' size, or kMaxBlockSize. */
    int getSamplesPerPass() const noexcept { return runner.getSamplesPerPass(); }

    /** Floats of signal memory the graph's outlets hold: the packed memory, plus a
        pool block of kMaxBlockSize floats for each outlet not (yet) packed. Message thread. */
    size_t getSignalMemoryFloats() const { return runner.getSignalMemoryFloats(); }
    /** See SimpleBlockRunner::getSignalMemoryInUse. */
    size_t getSignalMemoryInUse() const { return runner.getSignalMemoryInUse(); }

    /** Audio thread: one host block. Enters the graph unless a change is running
        (then returns false and touches nothing), runs beforeBlock (notifications for
        the patch), drains the event queue, then for each pass of at most
        getSamplesPerPass() samples runs the block hooks, hands the sink its slice of the
        outputs (channel 0 left, 1 right), pulls the sink and the extra sinks and
        clears the marks. Allocates nothing and takes no lock. */
    template <typename BeforeBlock>
    bool process (int numSamples, float* const* outputs, int numOutputs, BeforeBlock&& beforeBlock) noexcept
    {
        return runner.process (numSamples, outputs, numOutputs, std::forward<BeforeBlock> (beforeBlock));
    }

    bool process (int numSamples, float* const* outputs, int numOutputs) noexcept
    {
        return process (numSamples, outputs, numOutputs, [] {});
    }

    /** Any thread but the message thread: runs visit inside the graph alongside
        blocks, the way a block enters it, unless a change is running (then returns
        false and visit does not run). Host callbacks that reach the graph outside
        a block (parameter changes from a host or device thread) come in here; a
        host change turned away waits in its parameter's host link, which the
        change applies once it has let the audio side in again. The gate itself
        neither allocates nor locks. */
    template <typename Visit>
    bool visitGraph (Visit&& visit)
    {
        return runner.visitGraph (std::forward<Visit> (visit));
    }

    /** Message thread: runs change with the audio side kept out of the graph. When
        a block or a visit is running it returns false and change does not run.
        Nests: a change inside a change runs at once. */
    template <typename Change>
    bool changeGraph (Change&& change)
    {
        return runner.changeGraph (std::forward<Change> (change));
    }

    /** True when the last whole-patch load did not build the whole patch: memory
        ran out (for a line, or after the lines, which stops the load) or the patch
        asked for more than maxObjectsPerLoad objects or nested them deeper than
        maxNestingDepth (which stops it too). What was built stays. Message thread. */
    bool lastLoadFailed() const noexcept { return builder.lastLoadFailed(); }

    /** The most objects one load makes, template copies included (the built-in
        patch makes about 6,000). The same holds for copies filled outside a load,
        per copy line. Copies of templates that hold copies of templates multiply:
        the bound keeps a few lines of text from taking all memory and minutes. */
    static constexpr size_t maxObjectsPerLoad = 50000;

    /** The most containers an object may sit in, one inside the other (the built-in
        patch's objects sit in at most a few). A deeper object stops the load, as too
        many objects do. */
    static constexpr int maxNestingDepth = 100;

    /** True while a change keeps the audio side out (and from construction until
        the first load). Any thread. */
    bool isLoading() const noexcept { return runner.isLoading(); }

    /** Message thread: what the audio side left for it. Frees the outlets retired
        since the last call (their blocks are no longer read) and performs a load
        that was parked while a block ran. Call it after blocks, from a timer or,
        where one thread does everything, after each block. */
    void runMessageThreadWork();

    /** Message thread: frees the retired outlets when no block is running. */
    void releaseRetiredOutlets() { runner.releaseRetiredOutlets(); }

    /** Message thread: a load was asked for while a block ran. */
    bool hasParkedLoad() const noexcept { return builder.hasParkedLoad(); }
    const std::string& getParkedText() const noexcept { return builder.getParkedText(); }
    /** Message thread: performs the parked load (parked again when a block runs). */
    void loadParked() { builder.loadParked(); }

    /** Hands a signal outlet that replaceOutlet took out of the graph to the
        controller, which frees it once no block can still read its block. Message thread. */
    void retireOutlet (SimpleOutlet* outlet) { runner.retireOutlet (outlet); }
    /** Frees the retired outlets of an object being destroyed. Message thread. */
    void releaseRetiredOutletsOf (SimpleObject* owner) { runner.releaseRetiredOutletsOf (owner); }
    size_t getNumRetiredOutlets() const noexcept { return runner.getNumRetiredOutlets(); }

    //==============================================================================
    /** Creates the object an object text names and puts it in the parent (or at top level).
        Returns its position, or -1. An empty text leaves an empty place. */
    virtual int createObject (SimpleObject* parent, const std::string& objectText, bool appendAtEnd);

    void appendObject (SimpleObject* parent, SimpleObject* object, bool appendAtEnd)
    {
        builder.appendObject (parent, object, appendAtEnd);
    }

    /** Makes the controller the object's owner: its controller, queue and
        subscriptions, and the lines it logged before it had a controller. */
    void adopt (SimpleObject* object) { builder.adopt (object); }

    /** Connects outlet o of the object at position s to inlet i of the object at
        position d, within parent (or the top level). Logs and changes nothing on failure. */
    bool connectObject (SimpleObject* parent, int s, int o, int d, int i)
    {
        return builder.connectObject (parent, s, o, d, i);
    }

    /** Wires an outlet to an inlet, both sides. No checks: callers check first. */
    static void connectPorts (SimpleOutlet* outlet, SimpleObject* destination, int inlet)
    {
        SimplePatchBuilder::connectPorts (outlet, destination, inlet);
    }

    /** Reads one line of patch text (see PatchParser). */
    void parseCommand (SimpleObject* parent, const std::string& line, bool appendAtEnd)
    {
        builder.parseCommand (parent, line, appendAtEnd);
    }

    void fillTemplates() { builder.fillTemplates(); }

    /** While one is alive, the copies filled from one template read its lines once.
        For code that makes several copies in a row with nothing else running between
        them, so the template cannot change meanwhile (see "multitimbre~"). Nests. */
    class TemplateBatch
    {
    public:
        explicit TemplateBatch (SimpleObjectController& c) : owner (c) { owner.builder.beginTemplateBatch(); }
        ~TemplateBatch() { owner.builder.endTemplateBatch(); }
        TemplateBatch (const TemplateBatch&) = delete;
        TemplateBatch& operator= (const TemplateBatch&) = delete;

    private:
        SimpleObjectController& owner;
    };

    void loadBang (std::vector<SimpleObject*>* list = nullptr) { builder.loadBang (list); }

    /** Rebuilds the whole graph from the text (lines separated by line feeds), or
        from the built-in patch text when the text is empty. Parked when the audio
        thread is inside the graph; runMessageThreadWork then performs it. */
    void loadBlueprint (const std::string& text) { builder.loadBlueprint (text); }

    /** Rebuilds the whole graph from the given lines, through the same path as the
        built-in patch, with the audio side kept out. Parked like loadBlueprint when
        a block is running. Message thread. */
    void loadPatchLines (const std::vector<std::string>& lines) { builder.loadPatchLines (lines); }

    /** Keeps the manager and hands it to every object of the tree that records
        undo steps (containers included); objects made later keep none. Message thread. */
    void setUndoManager (juce::UndoManager& manager);

    /** Runs work queued to happen once the current whole-patch load has ended (after
        the load pass and the parameter defaults); at once when no load is running. */
    void whenLoaded (std::function<void()> work);

    /** Block hooks: register and unregister on the message thread while the audio
        thread is kept out of the graph (loading), or from the audio thread itself. */
    void addBlockHook (SimpleBlockHook* hook) { runner.addBlockHook (hook); }
    void removeBlockHook (SimpleBlockHook* hook) { runner.removeBlockHook (hook); }

    /** Objects that read signals but feed no sink ("snapshot~"): pulled every block
        after the sink, so each source still renders once. Registered like block hooks. */
    void addExtraSink (SimpleObject* object) { runner.addExtraSink (object); }

    /** True when the last pass ran the order kept from an earlier pass. Audio thread;
        for tests and benchmarks. */
    bool renderOrderReplayed() const noexcept { return runner.renderOrderReplayed(); }
    /** The batch calls in the kept order's plan; for tests. */
    size_t renderOrderBatches() const noexcept { return runner.renderOrderBatches(); }
    void removeExtraSink (SimpleObject* object) { runner.removeExtraSink (object); }

    /** The sink process pulls: the last "dac~" made, or what a tool sets. Message
        thread, with the audio side kept out (or while no audio runs). */
    void setSink (SimpleObject* sink) { runner.setSink (sink); }
    SimpleObject* getSink() const noexcept { return runner.getSink(); }

    /** The compiled-in patch text: empty until the program installs one. */
    static const std::vector<std::string>& builtInPatch();

    /** Makes lines the built-in patch; they must outlive every controller. Called once
        at start-up, before the first controller loads (see lumetra::installBuiltInPatch). */
    static void setBuiltInPatch (const std::vector<std::string>& lines);

    //==============================================================================
    /** Delivers a named notification to every subscriber, synchronously, on the
        caller's thread. A name without subscribers costs one lookup and stores nothing.
        On the message thread what it sets off (the randomisers) is one batch of
        host parameter changes (SimpleHost). */
    void notify (const std::string& name, const void* payload);
    /** Sees every notification before the subscribers do, whatever its name; it is not
        a subscriber and survives patch loads. For tools that trace a run. Set on the
        message thread while no block runs. */
    void setNotificationTap (SimpleObject* tap) noexcept { bus.setTap (tap); }
    SimpleObject* getNotificationTap() const noexcept { return bus.getTap(); }
    /** Subscriptions: objects subscribe to their notification flags when adopted; tests
        and tools may add their own. Message thread, with the audio side kept out. */
    void subscribe (const std::string& name, SimpleObject* object) { bus.subscribe (name, object); }
    void unsubscribe (const std::string& name, SimpleObject* object) { bus.unsubscribe (name, object); }
    /** The name's subscribers (cleared entries included), or null. */
    const std::vector<SimpleObject*>* findSubscribers (const std::string& name) const { return bus.findSubscribers (name); }
    void allNotesOff();
    /** Audio thread: sends "tempo" when the host tempo changed. */
    void setHostTempo (float tempo) noexcept;
    float getHostTempo() const noexcept { return hostTempo; }
    void setVariableValue (const std::string& name, const std::string& value);
    /** The variable's value, if there is one. Any thread: reads never insert and
        never race with a write. */
    std::optional<std::string> findVariable (const std::string& name) const;
    void redrawUIRecursive (SimpleObject* object);
    void openPatchBrowser();
    void closePatchBrowser();
    void savePatchBrowser (const std::string& text);
    /** The current patch's name, and the one before it. Set on the message thread;
        read on any thread (a host saves the state on a thread of its own while a
        preset load may set a new name). While an editor exists the new name is
        handed on (showPatchName). */
    void setPatchName (const std::string& name);
    std::string getPatchName() const { return patchNames.find ("current").value_or (std::string()); }
    std::string getPreviousPatchName() const { return patchNames.find ("previous").value_or (std::string()); }

    /** The editor's link, set by the editor while it exists. Message thread. */
    void setEditor (SimpleEditorLink* link) noexcept { editor = link; }
    SimpleEditorLink* getEditor() const noexcept { return editor; }

    /** Whether anything shows the objects' views now (an open editor). Objects whose
        signals only feed their views may stop pulling them while nothing does.
        True for a bare controller; the processor says false until an editor opens.
        Set on the message thread, read on the audio thread. */
    void setViewsShown (bool shown) noexcept { viewsShownNow.store (shown, std::memory_order_relaxed); }
    bool viewsShown() const noexcept { return viewsShownNow.load (std::memory_order_relaxed); }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    KestroData* findNamedData (const std::string& name) const { return bus.findNamedData (name); }
    /** Registers a record under its name; the caller keeps ownership. */
    void registerNamedData (KestroData* record)
    {
        if (record != nullptr)
            bus.registerNamedData (record->name, record);
    }
    /** Forgets the record when it is the one registered under its name. */
    void unregisterNamedData (KestroData* record) { bus.unregisterNamedData (record); }

    //==============================================================================
    /** Writes one line to this controller's log (see PatchLog). Any thread; off the
        message thread it neither allocates nor locks. */
    void log (const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;
    PatchLog& getLog() noexcept { return logLines; }

    /** The log lines written so far (most recent last). Message thread. */
    const std::string& getLogText() { return logLines.getText(); }

    //==============================================================================
    /** MIDI learn: whether learning is on, the parameter waiting for a controller, and
        one list of learned parameters per MIDI controller number (see SimpleMidiLearn
        for which thread may change what). The learned assignments follow their
        parameters by name through a reload. */
    SimpleMidiLearn& getMidiLearn() noexcept { return midiLearn; }
    const SimpleMidiLearn& getMidiLearn() const noexcept { return midiLearn; }
    bool isMidiLearnActive() const noexcept { return midiLearn.isActive(); }
    void setMidiLearnActive (bool on) noexcept { midiLearn.setActive (on); }
    KFParameter* getMidiLearnSelection() const noexcept { return midiLearn.getSelection(); }
    void setMidiLearnSelection (KFParameter* p) noexcept { midiLearn.setSelection (p); }
    const std::vector<std::vector<KFParameter*>>& getMidiLearnLists() const noexcept { return midiLearn.getLists(); }

    float getSampleRate() const noexcept { return runner.getSampleRate(); }
    /** The program hosting the graph, or null (tools, tests). Set before the first
        load on the message thread; read by objects on the message thread. */
    void setHost (SimpleHost* newHost) noexcept { host = newHost; }
    SimpleHost* getHost() const noexcept { return host; }

    //==============================================================================
    /** The top-level objects in patch order; a place left empty is null. Read on
        either thread (see objects below). */
    const std::vector<SimpleObject*>& getObjects() const noexcept { return objects; }
    /** Empties the object's place without deleting the object, which the caller
        then deletes. Message thread, with the audio side kept out. */
    void forgetObject (size_t position) noexcept
    {
        if (position < objects.size())
            objects[position] = nullptr;
    }

    /** The header property's value, or empty when neither the patch nor the
        defaults name it. Inserts nothing. Message thread. */
    std::string getHeaderProperty (const std::string& key) const
    {
        const auto found = headerProperties.find (key);
        return found != headerProperties.end() ? found->second : std::string();
    }
    bool hasHeaderProperty (const std::string& key) const { return headerProperties.count (key) != 0; }
    void setHeaderProperty (const std::string& key, const std::string& value) { headerProperties[key] = value; }
    /** All header properties at once, for code that keeps and restores them. Message thread. */
    const std::map<std::string, std::string>& getHeaderProperties() const noexcept { return headerProperties; }
    void setHeaderProperties (const std::map<std::string, std::string>& properties) { headerProperties = properties; }
    /** The header properties a controller starts with, before a patch names its own. */
    static const std::map<std::string, std::string>& defaultHeaderProperties();

    /** The real-time event queue: the message thread pushes closures, the audio
        thread drains them in process. */
    RealtimeEventQueue& getEventQueue() noexcept { return eventQueue; }

    static constexpr int numParameterSlots = SimpleParameterRegistry::numParameterSlots;

    //==============================================================================
    /** The parameters (see SimpleParameterRegistry): written during a load with the
        audio side kept out, read on any thread. */
    const std::vector<std::shared_ptr<KFParameter>>& getParameterSlots() const noexcept { return parameters.getSlots(); }
    const std::vector<std::shared_ptr<KFParameter>>& getDeclaredParameters() const noexcept { return parameters.getDeclared(); }
    const std::map<std::string, std::shared_ptr<KFParameter>>& getDeclaredByName() const noexcept
    {
        return parameters.getDeclaredByName();
    }
    uint64_t declaredChanges() const noexcept { return parameters.declaredChanges(); }
    const std::vector<std::shared_ptr<KFParameter>>& getListenerParameters() const noexcept { return parameters.getListeners(); }
    const std::map<std::string, std::shared_ptr<KFParameter>>& getListenerByName() const noexcept
    {
        return parameters.getListenerByName();
    }

    /** The patch variables. Published copy on write (see Attributes): the message
        thread sets them, any thread reads them. */
    kestro::foundation::Attributes& getVariables() noexcept { return parameters.getVariables(); }
    const kestro::foundation::Attributes& getVariables() const noexcept { return parameters.getVariables(); }

protected:
    /** Message thread, from setPatchName while an editor exists: where the shown name
        goes beyond the controller, such as the preset store's current preset. Nothing here. */
    virtual void showPatchName (const std::string& /*name*/) {}

private:
    friend class PatchParser;
    friend class SimplePatchBuilder;

    /** Deletes every object, drops every subscription and forgets what the audio side
        held of them. */
    void clearGraph();
    /** Moves the lines the object logged before it had a controller into the log. */
    void takePendingLog (SimpleObject& object);

    // Declared before the parts, which hold references to them.
    // Message thread only: the parser writes them during a load, the canvas objects
    // and the editor read and write them afterwards.
    std::map<std::string, std::string> headerProperties;
    // Written by the builder on the message thread while the audio side is kept out
    // (loading); read on either thread (the block runner walks it on the audio thread).
    std::vector<SimpleObject*> objects;
    // Lock-free: the message thread pushes closures, the audio thread drains them.
    RealtimeEventQueue eventQueue { 1 };

    // The parts. The registry and the bus come first so that the parameters outlive
    // MIDI learn's lists of them; the runner reads the objects, the queue and the
    // registry; the builder reaches all of them through the controller.
    SimpleNotificationBus bus;
    SimpleParameterRegistry parameters;
    SimpleBlockRunner runner { objects, eventQueue, parameters };

    // Written by the processor's setHost before the first load; read by objects.
    SimpleHost* host = nullptr;

    float hostTempo = -1.0f; // audio thread

    kestro::foundation::Attributes patchNames;

    // The editor's link: message thread only.
    SimpleEditorLink* editor = nullptr;
    std::atomic<bool> viewsShownNow { true };
    juce::UndoManager* undoManager = nullptr;

    SimpleMidiLearn midiLearn { eventQueue };

    std::shared_ptr<int> lifeToken = std::make_shared<int> (0);
    PatchLog logLines;

    SimplePatchBuilder builder { *this };
};
