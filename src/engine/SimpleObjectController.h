#pragma once

#include "SimpleRenderOrder.h"
#include "engine/Attributes.h"
#include "engine/KFParameter.h"
#include "engine/KestroData.h"
#include "engine/PatchLog.h"
#include "engine/RealtimeEventQueue.h"
#include "engine/SimpleHost.h"
#include "engine/SimpleMidiLearn.h"
#include "engine/SimpleObject.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce { class UndoManager; }

class ArrayStorage;
class PatchParser;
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

/** An object that acts at the start of every block, whether or not anything
    pulls it (a metronome). Registered with SimpleObjectController::addBlockHook. */
class SimpleBlockHook
{
public:
    virtual ~SimpleBlockHook() = default;
    /** Audio thread, after the event queue is drained and before the sink is pulled. */
    virtual void blockStarted (int numSamples) noexcept = 0;
};

/** Where the patch's sound leaves the graph ("dac~"): before each pass the
    controller hands it the output channels of that pass. */
class SimpleAudioSink
{
public:
    virtual ~SimpleAudioSink() = default;
    /** Audio thread. Either pointer may be null (no such channel); both are
        cleared after the pass. */
    virtual void setOutputs (float* left, float* right) noexcept = 0;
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
    all drive the graph through these. */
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
    int getSamplesPerPass() const noexcept { return samplesPerPass; }

    /** Floats of signal memory the graph's outlets hold: the packed memory, plus a
        pool block of kMaxBlockSize floats for each outlet not (yet) packed. Message thread. */
    size_t getSignalMemoryFloats() const;

    /** Audio thread: one host block. Enters the graph unless a change is running
        (then returns false and touches nothing), runs beforeBlock (notifications for
        the patch), drains the event queue, then for each pass of at most
        getSamplesPerPass() samples runs the block hooks, hands the sink its slice of the
        outputs (channel 0 left, 1 right), pulls the sink and the extra sinks and
        clears the marks. Allocates nothing and takes no lock. */
    template <typename BeforeBlock>
    bool process (int numSamples, float* const* outputs, int numOutputs, BeforeBlock&& beforeBlock) noexcept
    {
        if (! enterAudioSide())
            return false;

        beforeBlock();
        renderBlock (numSamples, outputs, numOutputs);
        leaveAudioSide();
        return true;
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
        if (! enterAudioSide())
            return false;

        // Leaves again however visit ends.
        struct Leave
        {
            SimpleObjectController& owner;
            ~Leave() { owner.leaveAudioSide(); }
        } leave { *this };

        visit();
        return true;
    }

    /** Message thread: runs change with the audio side kept out of the graph. When
        a block or a visit is running it returns false and change does not run.
        Nests: a change inside a change runs at once. */
    template <typename Change>
    bool changeGraph (Change&& change)
    {
        if (! keepAudioOut())
            return false;

        // Lets the audio side in again however change ends.
        struct Reopen
        {
            SimpleObjectController& owner;
            ~Reopen() { owner.letAudioIn(); }
        } reopen { *this };

        change();
        return true;
    }

    /** True when the last whole-patch load did not build the whole patch: memory
        ran out (for a line, or after the lines, which stops the load) or the patch
        asked for more than maxObjectsPerLoad objects (which stops it too). What was
        built stays. Message thread. */
    bool lastLoadFailed() const noexcept { return loadFailed; }

    /** The most objects one load makes, template copies included (the built-in
        patch makes about 6,000). The same holds for copies filled outside a load,
        per copy line. Copies of templates that hold copies of templates multiply:
        the bound keeps a few lines of text from taking all memory and minutes. */
    static constexpr size_t maxObjectsPerLoad = 50000;

    /** True while a change keeps the audio side out (and from construction until
        the first load). Any thread. */
    bool isLoading() const noexcept { return loading.load(); }

    /** Message thread: what the audio side left for it. Frees the outlets retired
        since the last call (their blocks are no longer read) and performs a load
        that was parked while a block ran. Call it after blocks, from a timer or,
        where one thread does everything, after each block. */
    void runMessageThreadWork();

    /** Message thread: frees the retired outlets when no block is running. */
    void releaseRetiredOutlets();

    /** Message thread: a load was asked for while a block ran. */
    bool hasParkedLoad() const noexcept { return reloadPending; }
    const std::string& getParkedText() const noexcept { return parkedText; }
    /** Message thread: performs the parked load (parked again when a block runs). */
    void loadParked();

    /** Hands a signal outlet that replaceOutlet took out of the graph to the
        controller, which frees it once no block can still read its block. Message thread. */
    void retireOutlet (SimpleOutlet* outlet);
    /** Frees the retired outlets of an object being destroyed. Message thread. */
    void releaseRetiredOutletsOf (SimpleObject* owner);
    size_t getNumRetiredOutlets() const noexcept { return retiredOutlets.size(); }

    //==============================================================================
    /** Creates the object an object text names and puts it in the parent (or at top level).
        Returns its position, or -1. An empty text leaves an empty place. */
    virtual int createObject (SimpleObject* parent, const std::string& objectText, bool appendAtEnd);

    void appendObject (SimpleObject* parent, SimpleObject* object, bool appendAtEnd);

    /** Makes the controller the object's owner: its controller, queue and
        subscriptions, and the lines it logged before it had a controller. */
    void adopt (SimpleObject* object);

    /** Connects outlet o of the object at position s to inlet i of the object at
        position d, within parent (or the top level). Logs and changes nothing on failure. */
    bool connectObject (SimpleObject* parent, int s, int o, int d, int i);

    /** Wires an outlet to an inlet, both sides. No checks: callers check first. */
    static void connectPorts (SimpleOutlet* outlet, SimpleObject* destination, int inlet);

    /** Reads one line of patch text (see PatchParser). */
    void parseCommand (SimpleObject* parent, const std::string& line, bool appendAtEnd);

    void fillTemplates();

    /** While one is alive, the copies filled from one template read its lines once.
        For code that makes several copies in a row with nothing else running between
        them, so the template cannot change meanwhile (see "multitimbre~"). Nests. */
    class TemplateBatch
    {
    public:
        explicit TemplateBatch (SimpleObjectController& c) : owner (c) { ++owner.templateBatchDepth; }
        ~TemplateBatch();
        TemplateBatch (const TemplateBatch&) = delete;
        TemplateBatch& operator= (const TemplateBatch&) = delete;

    private:
        SimpleObjectController& owner;
    };

    void loadBang (std::vector<SimpleObject*>* list = nullptr);

    /** Rebuilds the whole graph from the text (lines separated by line feeds), or
        from the built-in patch text when the text is empty. Parked when the audio
        thread is inside the graph; runMessageThreadWork then performs it. */
    void loadBlueprint (const std::string& text);

    /** Rebuilds the whole graph from the given lines, through the same path as the
        built-in patch, with the audio side kept out. Parked like loadBlueprint when
        a block is running. Message thread. */
    void loadPatchLines (const std::vector<std::string>& lines);

    /** Keeps the manager and hands it to every object of the tree that records
        undo steps (containers included); objects made later keep none. Message thread. */
    void setUndoManager (juce::UndoManager& manager);

    /** Runs work queued to happen once the current whole-patch load has ended (after
        the load pass and the parameter defaults); at once when no load is running. */
    void whenLoaded (std::function<void()> work);

    /** Block hooks: register and unregister on the message thread while the audio
        thread is kept out of the graph (loading), or from the audio thread itself. */
    void addBlockHook (SimpleBlockHook* hook);
    void removeBlockHook (SimpleBlockHook* hook);

    /** Objects that read signals but feed no sink ("snapshot~"): pulled every block
        after the sink, so each source still renders once. Registered like block hooks. */
    void addExtraSink (SimpleObject* object);

    /** True when the last pass ran the order kept from an earlier pass. Audio thread;
        for tests and benchmarks. */
    bool renderOrderReplayed() const noexcept { return renderOrder.lastPassReplayed(); }
    /** The batch calls in the kept order's plan; for tests. */
    size_t renderOrderBatches() const noexcept { return renderOrder.batchCount(); }
    void removeExtraSink (SimpleObject* object);

    /** The sink process pulls: the last "dac~" made, or what a tool sets. Message
        thread, with the audio side kept out (or while no audio runs). */
    void setSink (SimpleObject* sink);
    SimpleObject* getSink() const noexcept { return dac; }

    /** The compiled-in patch text: empty until the program installs one. */
    static const std::vector<std::string>& builtInPatch();

    /** Makes lines the built-in patch; they must outlive every controller. Called once
        at start-up, before the first controller loads (see lumetra::installBuiltInPatch). */
    static void setBuiltInPatch (const std::vector<std::string>& lines);

    //==============================================================================
    /** Delivers a named notification to every subscriber, synchronously, on the
        caller's thread. A name without subscribers costs one lookup and stores nothing. */
    void notify (const std::string& name, const void* payload);
    /** Sees every notification before the subscribers do, whatever its name; it is not
        a subscriber and survives patch loads. For tools that trace a run. */
    SimpleObject* notificationTap = nullptr;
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
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    KestroData* findNamedData (const std::string& name) const;
    /** Registers a record under its name; the caller keeps ownership. */
    void registerNamedData (KestroData* record);
    /** Forgets the record when it is the one registered under its name. */
    void unregisterNamedData (KestroData* record);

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

    float getSampleRate() const noexcept { return sampleRate; }
    /** The program hosting the graph, or null (tools, tests). Set before the first
        load on the message thread; read by objects on the message thread. */
    void setHost (SimpleHost* newHost) noexcept { host = newHost; }
    SimpleHost* getHost() const noexcept { return host; }

    //==============================================================================
    // Built from patch text and read while the graph runs. Written on the message
    // thread while the audio side is kept out (loading); read on either thread.
    std::map<std::string, std::string> headerProperties;
    /** The header properties a controller starts with, before a patch names its own. */
    static const std::map<std::string, std::string>& defaultHeaderProperties();
    std::map<std::string, std::vector<SimpleObject*>> subscribers;
    std::vector<std::shared_ptr<KFParameter>> declaredParameters;
    std::vector<std::shared_ptr<KFParameter>> parameterSlots;
    std::map<std::string, std::shared_ptr<KFParameter>> declaredByName;
    std::vector<std::shared_ptr<KFParameter>> listenerParameters;
    std::map<std::string, std::shared_ptr<KFParameter>> listenerByName;
    std::vector<SimpleObject*> objects;
    std::map<std::string, KestroData*> namedData;

    /** The patch variables. Published copy on write (see Attributes): the message
        thread sets them, any thread reads them. */
    kestro::foundation::Attributes variables;

    /** The message thread pushes closures, the audio thread drains them in process. */
    RealtimeEventQueue eventQueue { 1 };

    static constexpr int numParameterSlots = 500;

protected:
    /** Message thread, from setPatchName while an editor exists: where the shown name
        goes beyond the controller, such as the preset store's current preset. Nothing here. */
    virtual void showPatchName (const std::string& /*name*/) {}

private:
    friend class PatchParser;
    friend class SimpleObject;

    void clearGraph();
    /** Logs a line that ran out of memory (for floats floats, when not negative); in a
        load, only the first few by their text. */
    void reportLineWithoutMemory (const std::string& line, int64_t floats = -1) noexcept;
    /** Fills the 500 slots; slots of previous that are still unused are reset and kept. */
    void makeParameterSlots (std::vector<std::shared_ptr<KFParameter>>* previous = nullptr);
    void buildFrom (const std::vector<std::string>& lines);
    /** buildFrom that lets no failed allocation escape. */
    void buildGuarded (const std::vector<std::string>& lines);

    bool enterAudioSide() noexcept;
    void leaveAudioSide() noexcept;
    void renderBlock (int numSamples, float* const* outputs, int numOutputs) noexcept;
    void runBlockHooks (int numSamples) noexcept;
    void pullSinks (SimpleObject* sink, int numSamples) noexcept;
    void reserveRenderOrder() noexcept;
    bool keepAudioOut() noexcept;
    void letAudioIn() noexcept;

    /** With the audio side out: gives every signal outlet of the graph a block of
        packedFloats floats in one contiguous memory, in load order, its samples kept,
        and points every port that read an old block at the new one. With packedFloats
        at kMaxBlockSize, outlets go back to pool blocks. Keeps the old layout when
        memory runs out. */
    void packSignalBlocks() noexcept;
    void collectSignalOutlets (const std::vector<SimpleObject*>& list, std::vector<SimpleOutlet*>& found) const;

    // Message thread writes, with the audio side out; the audio thread reads.
    int packedFloats = kMaxBlockSize;   // wanted size of a packed block
    int samplesPerPass = kMaxBlockSize; // the size in force
    std::unique_ptr<float[]> packedMemory;
    size_t packedMemoryFloats = 0;

    // The gate between the threads: a block or a visit counts itself in processing
    // before it reads loading, a change sets loading before it reads processing
    // (sequentially consistent), so the two never overlap. processing counts, since
    // a host thread's visit and the audio thread's block may be inside together.
    std::atomic<bool> loading { true };
    std::atomic<int> processing { 0 };
    int changeDepth = 0;                         // message thread

    // A load asked for while a block ran: message thread.
    void park (const std::vector<std::string>& lines, const std::string& text);
    bool reloadPending = false;
    std::string parkedText;
    std::vector<std::string> parkedLines;

    // Written on the message thread, read by objects made on it: parsing changes what
    // object creation and template filling do.
    std::atomic<bool> parsing { false };
    std::vector<SimpleObject*> openContainers;
    std::vector<SimpleObject*> templateSources;
    std::vector<SimpleObject*> templateCopies;
    int templateFillDepth = 0;      // fills under way: a copy line read in a fill fills again
    bool templateCycleReported = false;

    // The object budget of one load (or one fill outside a load): message thread.
    class ObjectBudget;
    int budgetDepth = 0;
    size_t objectsMade = 0;
    bool budgetSpent = false;
    bool memoryRanOut = false, loadFailed = false;
    size_t linesWithoutMemory = 0;
    // Inside a TemplateBatch: the last template read and its lines.
    int templateBatchDepth = 0;
    const SimpleObject* batchSource = nullptr;
    std::shared_ptr<const std::vector<std::string>> batchLines;
    std::shared_ptr<const std::vector<std::string>> templateLinesOf (SimpleObject* source);
    /** Records made by named-data lines, with the arrays they own. */
    std::vector<std::shared_ptr<ArrayStorage>> ownedNamedData;
    std::vector<std::function<void()>> afterLoad;

    // Set by prepare on the message thread; read by the load pass.
    float sampleRate = 0.0f;
    // Written by the processor's setHost before the first load; read by objects.
    SimpleHost* host = nullptr;

    // Read by the audio thread every block; changed on the message thread only while
    // the audio side is kept out (or by the audio thread itself).
    SimpleObject* dac = nullptr;
    SimpleAudioSink* audioSink = nullptr;
    std::vector<SimpleBlockHook*> blockHooks;
    std::vector<SimpleObject*> extraSinks;
    std::vector<SimpleObject*> renderRoots;
    SimpleRenderOrder renderOrder;
    float hostTempo = -1.0f;                      // audio thread

    kestro::foundation::Attributes patchNames;

    // The editor's link: message thread only.
    SimpleEditorLink* editor = nullptr;
    juce::UndoManager* undoManager = nullptr;

    SimpleMidiLearn midiLearn { eventQueue };

    // Signal outlets replaced while blocks may read them: message thread only.
    std::vector<SimpleOutlet*> retiredOutlets;

    std::shared_ptr<int> lifeToken = std::make_shared<int> (0);
    PatchLog logLines;

    std::unique_ptr<PatchParser> parser;
};
