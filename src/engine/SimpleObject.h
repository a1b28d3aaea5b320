#pragma once

#include "engine/Attributes.h"
#include "engine/RealtimeEventQueue.h"
#include "engine/SimpleThread.h"
#include "engine/SimpleViewHandle.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace juce { class Component; }

class KFParameter;
class SimpleObject;
class SimpleObjectController;
class SimpleOutlet;

/** The kind of a port. */
enum CONTYPE : int32_t
{
    CONTYPE_BANG = 0,
    CONTYPE_FLOAT = 1,
    CONTYPE_STRING = 2,
    CONTYPE_SIGNAL = 3
};

/** Size of every outlet's own block: the most samples one pass may render. */
constexpr int kMaxBlockSize = 4096;

/** One input port. An inlet has at most one source. */
class SimpleInlet
{
public:
    SimpleInlet();

    /** Breaks the connection on both sides; the inlet then reads the zero block. */
    void disconnect();

    /** A shared block of 65,536 zero floats that disconnected inlets read. */
    static float* kEmptyBuffer;
    static float* emptyBuffer();

    /** Sets inactive; a change makes kept render orders pull anew. Any thread the
        object's messages run on. The owner's class must answer true to
        SimpleObject::maySwitchOffInlet for this inlet. */
    void setInactive (bool on) noexcept;

    CONTYPE type = CONTYPE_BANG;
    int32_t index = -1;
    float* buffer = nullptr;
    std::string description { "blank" };
    bool inactive = false; // write it through setInactive while the graph renders
    SimpleObject* source = nullptr;
    SimpleOutlet* sourceOutlet = nullptr;
    CONTYPE connectedType = CONTYPE_FLOAT;
};

/** One output port with its own block of kMaxBlockSize floats and at most one target. */
class SimpleOutlet
{
public:
    /** The unset port the counting constructor makes; setupOutlet completes it. */
    SimpleOutlet();
    SimpleOutlet (SimpleObject* owner, CONTYPE type, int index, std::string description);
    ~SimpleOutlet();

    SimpleOutlet (const SimpleOutlet&) = delete;
    SimpleOutlet& operator= (const SimpleOutlet&) = delete;

    /** Clears the target after disconnecting the target inlet. */
    void disconnect();

    /** Gives a signal outlet its own zeroed block of kMaxBlockSize floats when it has
        none yet; message outlets carry no samples and own none. Message thread. */
    void makeSignalBlock();

    /** A zeroed block of kMaxBlockSize floats from the process-wide pool, and its return.
        Message thread. */
    static float* takePoolBlock();
    static void givePoolBlock (float* block) noexcept;

    CONTYPE type = CONTYPE_BANG;
    int32_t index = -1;
    float* ownBuffer = nullptr; // null for message outlets
    bool packed = false;        // ownBuffer lies in the controller's packed signal memory, not the pool
    float* buffer = nullptr;
    std::string description { "outlet" };
    SimpleObject* owner = nullptr;
    SimpleInlet* targetInlet = nullptr;
    SimpleObject* targetObject = nullptr;
    bool externalBuffer = false;
    /** targetInlet's index, copied when the connection is made (and again when a
        template copy numbers its premade inlets): a message hop then reads the
        outlet and the target object only. Meaningful while targetObject is set. */
    int32_t targetInletIndex = -1;
};

/** Limits how deeply message deliveries nest on one thread. Objects call each
    other synchronously, so a patch whose messages come back to where they started
    would recurse until the stack runs out. Past maxDepth nested deliveries the
    message is dropped, and so is every further delivery until the outermost one
    has returned; one log line names the object the first dropped message was for.
    A loop that ends by itself within the limit runs to its end.

    Any thread; allocates nothing off the message thread (the log line goes to
    the controller's log, see PatchLog). */
class MessageDepthGuard
{
public:
    explicit MessageDepthGuard (const SimpleObject& target) noexcept;
    ~MessageDepthGuard();

    MessageDepthGuard (const MessageDepthGuard&) = delete;
    MessageDepthGuard& operator= (const MessageDepthGuard&) = delete;

    /** False when the message must be dropped. */
    bool allows() const noexcept { return entered; }

    static constexpr int maxDepth = 1000;

private:
    bool entered = false;
};

/** Base of every patch object: ports, attributes, an optional view and, for
    containers, child objects.

    Message objects talk by calling each other's bang/floatvalue/stringvalue
    through their outlets, synchronously. Signal objects fill their outlet
    blocks in render when the block renderer pulls them (prerender). */
class SimpleObject
{
public:
    /** Makes numInlets and numOutlets unset ports; the subclass sets each up. */
    SimpleObject (const std::string& typeName, int numInlets, int numOutlets, int argc, const std::string* argv);

    /** Makes no ports; the subclass adds them with addInlet and addOutlet. */
    SimpleObject (int argc, const std::string* argv);

    virtual ~SimpleObject();

    SimpleObject (const SimpleObject&) = delete;
    SimpleObject& operator= (const SimpleObject&) = delete;

    //==============================================================================
    /** Fills the blocks of the signal outlets with n samples. Audio thread. */
    virtual void render (int n) = 0;
    virtual void bang (int inlet);
    virtual void floatvalue (int inlet, const float* value) = 0;
    /** Handles "hide", "show" and "@key value"; anything else is read as a number. */
    virtual void stringvalue (int inlet, const char* text);
    /** Called once at the end of init, when the object sits in the graph. */
    virtual void activate();
    virtual void reset();
    virtual void setSampleRate (float rate);
    virtual std::string getSaveString();
    /** The object's view host: the first call makes the view through the
        installed view maker (see setViewMaker), or a view without a face when
        none is installed or the maker knows no view for this object. Null for
        an object without a face. Message thread. */
    juce::Component* getUI();
    virtual void notify (const std::string& name, void* payload);
    virtual void addChild (SimpleObject* child);
    virtual void removeChild (SimpleObject* child);

    /** What one render of a batch reads: the object, and the blocks of its first two
        inlets and its first outlet as they stood when the kept render order was made
        (see portsOf). A replay then reaches the blocks in one load instead of walking
        object, port list and port, as Pure Data's DSP chain holds its signal pointers. */
    struct SignalPorts
    {
        SimpleObject* object;
        const float* in0; // null where the object has no such inlet
        const float* in1;
        float* out0;      // null where the object has no outlet
    };

    /** The record of the object's blocks as they stand now. Audio or message thread,
        while the ports do not change. */
    static SignalPorts portsOf (SimpleObject& object) noexcept;

    /** Renders count objects of one class in one call, with exactly the blocks and state
        that rendering each alone, in any order, gives. Each entry's blocks are those its
        ports hold. Audio thread. */
    using BatchRender = void (*) (const SignalPorts* entries, int count, int n) noexcept;

    /** True when render reads nothing but its inlets' blocks and its own state, writes
        nothing but its outlets' blocks and its own state, sends no message and changes no
        connection or flag. A kept render order may then move the object among others of
        its kind, as long as every block it reads or feeds is written in the same order. */
    virtual bool rendersSelfContained() const noexcept { return false; }

    /** How several objects of this class render together, or null. Only consulted when
        rendersSelfContained is true. */
    virtual BatchRender batchRender() const noexcept { return nullptr; }

    /** True when, as things are wired now, every render writes all n samples of every
        signal outlet, so no reader can see what an earlier pass left in a block. A
        kept render order may then give the outlet a block that other outlets use at
        other times of the pass. Only consulted when rendersSelfContained is true; the
        answer may change only with the connections. Audio thread. */
    virtual bool rendersEveryOutlet() const noexcept { return false; }

    /** True when the object may mark this inlet inactive, now or after a message that
        can reach it. An inactive inlet's object still reads the block its source wrote
        last, so that block must stay the source's own. Every class that calls
        SimpleInlet::setInactive says so here. Audio thread. */
    virtual bool maySwitchOffInlet (int) const noexcept { return false; }

    /** A batch render that renders each object in turn: for self-contained classes
        that gain nothing from rendering together but may be gathered with their kind,
        which brings the objects that read them closer together too. */
    static void renderEach (const SignalPorts* entries, int count, int n) noexcept;

    //==============================================================================
    // Texts are taken by value: most are literals, built once and moved into place.
    void addInlet (std::string description, CONTYPE type);
    void addOutlet (std::string description, CONTYPE type);
    void setupInlet (CONTYPE type, int index, std::string description);
    void setupOutlet (CONTYPE type, int index, std::string description);

    /** Puts replacement in place of outlet 0 and carries its connection over.
        A retired signal outlet goes to the controller, which frees it on the
        message thread once no block can still read it. */
    void replaceOutlet (int outletNumber, SimpleOutlet* replacement);

    //==============================================================================
    /** Sends through outlet k; dropped when the outlet has no target. */
    void sendBang (int outlet);
    void sendFloat (int outlet, float value);
    void sendString (int outlet, const char* text);
    void sendString (int outlet, const std::string& text) { sendString (outlet, text.c_str()); }

    //==============================================================================
    std::vector<std::string> getNotificationFlags() const;
    void notifyParent (const std::string& name, void* payload);
    void setVariableValue (const std::string& name, const std::string& value);
    void queueEvent (RealtimeEventQueue::Event event);
    void toggleMidiLearn (bool on);
    void selectMidiLearn (KFParameter* parameter, bool select);

    //==============================================================================
    /** Pulls this object and, first, everything it reads from. Audio thread. */
    void prerender (int n);
    /** Clears the marks of this object and of every source that rendered. */
    void resetProcessed();
    /** Sets blockSize to n and points every signal outlet, and the inlet it feeds, at
        the outlet's block, as the first pass of a new block length does. Audio thread. */
    void relinkSignalOutlets (int n) noexcept;

    /** Counts every change that can change the order of a rendering pass: connections,
        outlets, inlets, inactive flags, re-links, objects destroyed. Code that edits
        port fields directly calls graphChanged after. Any thread. */
    /** Makes an object's view; null when the object has no view of its own. */
    using ViewMaker = SimpleViewHandle* (*) (SimpleObject&);
    /** Installs the maker that getUI asks: the drawing layer installs its view
        registry here, so the engine and the objects never name a view. Call on
        the message thread before any face is built. */
    static void setViewMaker (ViewMaker maker) noexcept { viewMaker.store (maker); }

    static uint32_t graphVersion() noexcept { return graphVersionCount.load (std::memory_order_relaxed); }
    static void graphChanged() noexcept { graphVersionCount.fetch_add (1, std::memory_order_relaxed); }

    //==============================================================================
    /** The attribute, or the value of the patch variable it names. On the message
        thread an absent key is stored empty, so save lines list every key read. */
    std::string getAttribute (const char* key);
    float getFloatAttribute (const char* key);
    /** Stores a value; "parameter" and "listener" bind when the object has a controller. */
    void setAttribute (const std::string& key, const std::string& value);
    /** Stores the default only when the current value is empty; binds nothing. */
    void initAttribute (const char* key, const char* defaultValue);
    /** Handles one "@key value" message. */
    void attributeChange (const char* text);
    /** Binds "parameter" and "listener" now that a controller exists, then activates. */
    void init();

    /** Writes one line to the log of this object's controller (see PatchLog); before
        the object has a controller, to standard output, and the line joins the
        controller's log when the controller adopts the object. Any thread. */
    void print (const char* format, ...) const noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;

    //==============================================================================
    // Threads: "load" below means written on the message thread while the controller
    // keeps the audio thread out of the graph (construction, adoption, activation).
    // Each field's note below says who writes it and who reads it.

    float getSampleRate() const noexcept { return sampleRate; }
    float getBlockSize() const noexcept { return blockSize; }
    const std::vector<SimpleInlet*>& getInlets() const noexcept { return inlets; }
    const std::vector<SimpleOutlet*>& getOutlets() const noexcept { return outlets; }
    int32_t getNumInlets() const noexcept { return numInlets; }
    int32_t getNumOutlets() const noexcept { return numOutlets; }
    /** Takes outlet 0 out of the list without deleting it: for an outlet another
        object owns and lent through replaceOutlet. Message thread, audio side kept out. */
    void forgetFirstOutlet()
    {
        if (outlets.empty())
            return;

        outlets.erase (outlets.begin());
        numOutlets = (int32_t) outlets.size();
    }

    bool isRealtime() const noexcept { return realtime; }
    void setRealtime (bool on) noexcept { realtime = on; }
    RealtimeEventQueue* getEventQueue() const noexcept { return eventQueue; }
    void setEventQueue (RealtimeEventQueue* queue) noexcept { eventQueue = queue; }
    const std::string& getDescription() const noexcept { return description; }
    void setDescription (std::string text) { description = std::move (text); }
    const std::string& getCategories() const noexcept { return categories; }
    void setCategories (std::string text) { categories = std::move (text); }
    const std::string& getTypeName() const noexcept { return typeName; }
    void setTypeName (std::string name) { typeName = std::move (name); }
    /** The object's view, or null before getUI made one. */
    SimpleViewHandle* getView() const noexcept { return view; }
    /** Hands the object a view it then owns (getUI does this for its own). */
    void setView (SimpleViewHandle* newView) noexcept { view = newView; }
    /** The notification names as written, comma-separated (see getNotificationFlags). */
    const std::string& getNotificationFlagText() const noexcept { return notificationFlags; }
    void setNotificationFlagText (const std::string& text) { notificationFlags = text; }
    SimpleObjectController* getController() const noexcept { return controller; }
    void setController (SimpleObjectController* newController) noexcept { controller = newController; }
    SimpleObject* getParent() const noexcept { return parent; }
    void setParent (SimpleObject* newParent) noexcept { parent = newParent; }
    KFParameter* getParameter() const noexcept { return parameter; }
    KFParameter* getListener() const noexcept { return listener; }
    const std::vector<KFParameter*>& getParameters() const noexcept { return parameters; }
    /** Lists a parameter bound to the object from outside (an attachment). Message thread. */
    void addBoundParameter (KFParameter* p) { parameters.push_back (p); }
    int32_t getIndex() const noexcept { return index; }
    void setIndex (int32_t newIndex) noexcept { index = newIndex; }
    const std::vector<SimpleObject*>& getChildren() const noexcept { return children; }

    /** The marks and scratch of a rendering pass. Audio thread. */
    bool isProcessed() const noexcept { return processed; }
    void setProcessed (bool on) noexcept { processed = on; }
    bool isVisiting() const noexcept { return visiting; }
    void setVisiting (bool on) noexcept { visiting = on; }
    int32_t getRenderSlot() const noexcept { return renderSlot; }
    void setRenderSlot (int32_t slot) noexcept { renderSlot = slot; }

    kestro::foundation::Attributes& getAttributes() noexcept { return attributes; }
    const kestro::foundation::Attributes& getAttributes() const noexcept { return attributes; }
    /** True when an attribute was written since the view last cleared the mark. Any thread. */
    bool attributesHaveChanged() const noexcept { return attributesChanged.load(); }
    void clearAttributesChanged() noexcept { attributesChanged.exchange (false); }

protected:
    /** For an object that finds its parameter itself rather than through the
        "parameter" attribute. Message thread, at load. */
    void setParameter (KFParameter* p) noexcept { parameter = p; }
    /** Room for n bound parameters, so binding them later allocates once. */
    void reserveBoundParameters (size_t n) { parameters.reserve (n); }

    // The fields keep the order they always had. Those an object reads in its
    // render path as its own working state are protected; the rest are private.
protected:
    /** Load (activate, setSampleRate); read on the audio thread. */
    float sampleRate = 44100.0f;
    /** Written on the audio thread by relinkSignalOutlets, and at load; read on the audio thread. */
    float blockSize = 0.0f;

private:
    /** Load (the "realtime" attribute); read by any thread. */
    bool realtime = false;
    /** Load (adoption by a controller); read by any thread that queues work. */
    RealtimeEventQueue* eventQueue = nullptr;

protected:
    /** Load; read on the audio thread while it renders. */
    std::vector<SimpleInlet*> inlets;
    /** Load; read on the audio thread while it renders. */
    std::vector<SimpleOutlet*> outlets;
    /** Load; read by any thread. */
    int32_t numInlets = 0;
    /** Load; read by any thread. */
    int32_t numOutlets = 0;

private:
    /** Construction; read-only afterwards. */
    std::string description;
    /** Construction; read-only afterwards. */
    std::string categories;
    /** The object's view, owned; null until getUI makes one. Made on the message
        thread; read by any thread that asks for a repaint. */
    SimpleViewHandle* view = nullptr;
    /** Load; read on the message thread. */
    std::string notificationFlags;
    /** Load (adoption); read by any thread. */
    SimpleObjectController* controller = nullptr;
    /** Load; read by any thread. */
    SimpleObject* parent = nullptr;
    /** Bound on the message thread (load, an attribute change); read on the message thread. */
    KFParameter* parameter = nullptr;
    /** As parameter. */
    KFParameter* listener = nullptr;
    /** Grown on the message thread as bindings are made; read on the message thread. */
    std::vector<KFParameter*> parameters;
    /** Load; read by any thread. */
    int32_t index = -1;
    /** Construction; read-only afterwards. */
    std::string typeName { "unnamed" };
    /** Audio thread only: marks of the rendering pass. */
    bool processed = false;
    /** Audio thread only: marks of the rendering pass. */
    bool visiting = false;
    /** Scratch of SimpleRenderOrder while it plans a pass; -1 otherwise. Audio thread. */
    int32_t renderSlot = -1;

    static std::atomic<uint32_t> graphVersionCount;
    static std::atomic<ViewMaker> viewMaker;

    /** One writer at a time, off the audio thread; read by any thread (copy on write, atomic publish). */
    kestro::foundation::Attributes attributes;
    /** Atomic: set by whichever thread writes an attribute, taken by the view on the message thread. */
    std::atomic<bool> attributesChanged { false };
    /** Load (addChild, removeChild, the builder); read by any thread. */
    std::vector<SimpleObject*> children;

public:
    /** A shared block of 65,536 zero floats: silence for signal objects. */
    static float* kEmptyBuffer;
    static float* emptyBuffer();

private:
    friend class SimpleObjectController;
    // The builder fills the places of a container's children, empty ones included.
    friend class SimplePatchBuilder;

    /** A port set-up problem: written as it always was, without a time stamp, to
        standard output before the object has a controller, else to its log. */
    void reportPortProblem (const char* format, int portIndex);

    void keepForController (const char* message) const noexcept;

    /** Lines logged before the object had a controller: message thread only. */
    mutable std::vector<std::string> pendingLog;

    void applyCreationItems (int argc, const std::string* argv);
    void bindParameter (const std::string& value, bool asListener);
    void unbindFrom (KFParameter* p);
};
