#pragma once

#include "engine/Attributes.h"
#include "engine/KFParameter.h"
#include "engine/KestroData.h"
#include "engine/RealtimeEventQueue.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce { class UndoManager; }
namespace kelvane::zbr { class PatchManager; }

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

/** The in-memory patch text that loadBlueprint reads. */
struct KestroTextFile
{
    std::vector<std::string> lines;
    std::string fileName;
};

/** Owns one patch graph and everything belonging to it: objects, parameters,
    patch variables, notification subscriptions, named data, header properties
    and the real-time event queue. Builds the graph from patch text.

    Building runs on the message thread; the audio thread enters the graph only
    while loading is false and marks its stay with processing. */
class SimpleObjectController
{
public:
    SimpleObjectController();
    virtual ~SimpleObjectController();

    SimpleObjectController (const SimpleObjectController&) = delete;
    SimpleObjectController& operator= (const SimpleObjectController&) = delete;

    //==============================================================================
    /** Creates the object an object text names and puts it in the parent (or at top level).
        Returns its position, or -1. An empty text leaves an empty place. */
    virtual int createObject (SimpleObject* parent, const std::string& objectText, bool appendAtEnd);
    virtual void setPatchManager (kelvane::zbr::PatchManager* manager);

    void appendObject (SimpleObject* parent, SimpleObject* object, bool appendAtEnd);

    /** Connects outlet o of the object at position s to inlet i of the object at
        position d, within parent (or the top level). Logs and changes nothing on failure. */
    bool connectObject (SimpleObject* parent, int s, int o, int d, int i);

    /** Wires an outlet to an inlet, both sides. No checks: callers check first. */
    static void connectPorts (SimpleOutlet* outlet, SimpleObject* destination, int inlet);

    /** Reads one line of patch text. */
    void parseCommand (SimpleObject* parent, const std::string& line, bool appendAtEnd);

    void fillTemplates();
    void loadBang (std::vector<SimpleObject*>* list = nullptr);

    /** Rebuilds the whole graph from the built-in patch text. Parked when the audio
        thread is inside the graph; the processor then runs it after the block. */
    void loadBlueprint (const std::string& text);

    /** Rebuilds the whole graph from the given lines, through the same path as the
        built-in patch. Message thread. */
    void loadPatchLines (const std::vector<std::string>& lines);

    void setUndoManager (juce::UndoManager& manager);

    /** Runs work queued to happen once the current whole-patch load has ended (after
        the load pass and the parameter defaults); at once when no load is running. */
    void whenLoaded (std::function<void()> work);

    /** Block hooks: register and unregister on the message thread while the audio
        thread is kept out of the graph (loading), or from the audio thread itself. */
    void addBlockHook (SimpleBlockHook* hook);
    void removeBlockHook (SimpleBlockHook* hook);
    /** Audio thread, once per block before the sink is pulled. */
    void runBlockHooks (int numSamples) noexcept;

    /** Objects that read signals but feed no sink ("snapshot~"): pulled every block
        after the sink, so each source still renders once. Registered like block hooks. */
    void addExtraSink (SimpleObject* object);
    void removeExtraSink (SimpleObject* object);

    /** One block of the graph where one thread does everything (tools, tests): drains
        the queue, runs the block hooks, pulls the sink and the extra sinks, clears the
        marks and frees the outlets retired during the block. The caller has checked
        that no load is running and marks its stay with processing. */
    void renderGraph (int numSamples) noexcept;

    /** Pulls the sink (when there is one) and the extra sinks, then clears the marks. */
    void pullSinks (SimpleObject* sink, int numSamples) noexcept;

    /** The compiled-in patch text. */
    static const std::vector<std::string>& builtInPatch();

    //==============================================================================
    /** Delivers a named notification to every subscriber, synchronously, on the
        caller's thread. A name without subscribers costs one lookup and stores nothing. */
    void notify (const std::string& name, const void* payload);
    void allNotesOff();
    void setVariableValue (const std::string& name, const std::string& value);
    /** The variable's value, if there is one. Any thread: reads never insert and
        never race with a write. */
    std::optional<std::string> findVariable (const std::string& name) const;
    void redrawUIRecursive (SimpleObject* object);
    void openPatchBrowser();
    void closePatchBrowser();
    void savePatchBrowser (const std::string& text);
    void setPatchName (const std::string& name);

    KestroData* findNamedData (const std::string& name) const;
    /** Registers a record under its name; the caller keeps ownership. */
    void registerNamedData (KestroData* record);
    /** Forgets the record when it is the one registered under its name. */
    void unregisterNamedData (KestroData* record);

    /** The log lines written while this controller was loading (most recent last). */
    const std::string& getLogText() const noexcept { return logText; }
    void appendToLog (const std::string& line) { logText += line; }

    //==============================================================================
    std::map<std::string, std::string> headerProperties;
    std::atomic<bool> loading { true };
    std::atomic<bool> processing { false };
    bool reloadPending = false;
    std::atomic<bool> parsing { false };
    float sampleRate = 0.0f;
    std::string patchName, previousPatchName;
    std::string parkedText;
    std::map<std::string, std::vector<SimpleObject*>> subscribers;
    RealtimeEventQueue eventQueue { 1 };
    std::vector<std::shared_ptr<KFParameter>> declaredParameters;
    std::vector<std::shared_ptr<KFParameter>> parameterSlots;
    std::map<std::string, std::shared_ptr<KFParameter>> declaredByName;
    std::vector<std::shared_ptr<KFParameter>> listenerParameters;
    std::map<std::string, std::shared_ptr<KFParameter>> listenerByName;
    /** The patch variables. Published copy on write (see Attributes), so the audio
        thread can read them while the message thread sets one. */
    kestro::foundation::Attributes variables;
    std::vector<SimpleObject*> objects;
    SimpleObject* dac = nullptr;
    void* pluginBase = nullptr;
    std::map<std::string, KestroData*> namedData;
    SimpleEditorLink* editor = nullptr;
    std::vector<SimpleObject*> openContainers;
    std::vector<SimpleObject*> templateSources;
    std::vector<SimpleObject*> templateCopies;
    bool midiLearnActive = false;
    KFParameter* midiLearnSelection = nullptr;
    std::vector<std::vector<KFParameter*>> midiLearnLists;
    float hostTempo = -1.0f;
    std::vector<SimpleOutlet*> outletsToDisconnect;
    kelvane::zbr::PatchManager* patchManager = nullptr;
    juce::UndoManager* undoManager = nullptr;

    static constexpr int numParameterSlots = 500;

private:
    void clearGraph();
    void makeParameterSlots();
    void buildFrom (const std::vector<std::string>& lines);

    /** Records made by named-data lines, with the arrays they own. */
    struct OwnedData
    {
        std::unique_ptr<KestroData> record;
        std::unique_ptr<float[]> storage;
    };

    std::vector<OwnedData> ownedNamedData;
    std::shared_ptr<int> lifeToken = std::make_shared<int> (0);
    std::vector<std::function<void()>> afterLoad;
    std::vector<SimpleBlockHook*> blockHooks;
    std::vector<SimpleObject*> extraSinks;
    std::string logText;
};
