#pragma once

#include "engine/SimpleBlockSharing.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleRenderOrder.h"
#include "engine/SimpleThread.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

class RealtimeEventQueue;
class SimpleParameterRegistry;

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

/** The audio side of a graph: the gate that keeps blocks and changes apart, the
    sink and extra sinks a block pulls, the block hooks, the signal blocks' memory
    and the outlets retired while blocks may still read them. Part of
    SimpleObjectController, which forwards to it.

    prepare, changeGraph and the retired outlets: message thread. process and
    visitGraph: the audio thread or a host thread, neither allocating nor locking. */
class SimpleBlockRunner final
{
public:
    /** objects is the graph's top level; parameters get their waiting host changes
        once a change lets the audio side in again. */
    SimpleBlockRunner (const std::vector<SimpleObject*>& objects, RealtimeEventQueue& queue,
                       SimpleParameterRegistry& parameters);
    SimpleBlockRunner (const SimpleBlockRunner&) = delete;
    SimpleBlockRunner& operator= (const SimpleBlockRunner&) = delete;

    /** See SimpleObjectController::prepare. */
    void prepare (double sampleRate, int maxBlock);
    float getSampleRate() const noexcept { return sampleRate; }
    int getSamplesPerPass() const noexcept { return samplesPerPass; }
    size_t getSignalMemoryFloats() const;

    /** The floats of signal memory that a replayed pass touches: the blocks of the
        outlets that keep their own, and the shared blocks in use. Message thread,
        between blocks. */
    size_t getSignalMemoryInUse() const;

    /** See SimpleObjectController::process. */
    template <typename BeforeBlock>
    bool process (int numSamples, float* const* outputs, int numOutputs, BeforeBlock&& beforeBlock) noexcept
    {
        const SimpleAudioThreadScope audioSide;

        if (! enterAudioSide())
            return false;

        beforeBlock();
        renderBlock (numSamples, outputs, numOutputs);
        leaveAudioSide();
        return true;
    }

    /** See SimpleObjectController::visitGraph. */
    template <typename Visit>
    bool visitGraph (Visit&& visit)
    {
        const SimpleAudioThreadScope audioSide;

        if (! enterAudioSide())
            return false;

        // Leaves again however visit ends.
        struct Leave
        {
            SimpleBlockRunner& owner;
            ~Leave() { owner.leaveAudioSide(); }
        } leave { *this };

        visit();
        return true;
    }

    /** See SimpleObjectController::changeGraph. */
    template <typename Change>
    bool changeGraph (Change&& change)
    {
        if (! keepAudioOut())
            return false;

        // Lets the audio side in again however change ends.
        struct Reopen
        {
            SimpleBlockRunner& owner;
            ~Reopen() { owner.letAudioIn(); }
        } reopen { *this };

        change();
        return true;
    }

    /** True while a change keeps the audio side out (and from construction until
        the first load). Any thread. */
    bool isLoading() const noexcept { return loading.load(); }

    void setSink (SimpleObject* sink);
    SimpleObject* getSink() const noexcept { return dac; }

    void addBlockHook (SimpleBlockHook* hook);
    void removeBlockHook (SimpleBlockHook* hook);
    void addExtraSink (SimpleObject* object);
    void removeExtraSink (SimpleObject* object);

    bool renderOrderReplayed() const noexcept { return renderOrder.lastPassReplayed(); }
    size_t renderOrderBatches() const noexcept { return renderOrder.batchCount(); }

    void retireOutlet (SimpleOutlet* outlet);
    void releaseRetiredOutlets();
    void releaseRetiredOutletsOf (SimpleObject* owner);
    size_t getNumRetiredOutlets() const noexcept { return retiredOutlets.size(); }

    /** The graph is being emptied: forgets the sink, the hooks, the extra sinks and
        the retired outlets (their owners' destructors freed them). */
    void forgetGraph();

private:
    bool enterAudioSide() noexcept;
    void leaveAudioSide() noexcept;
    bool keepAudioOut() noexcept;
    void letAudioIn() noexcept;
    void renderBlock (int numSamples, float* const* outputs, int numOutputs) noexcept;
    void runBlockHooks (int numSamples) noexcept;
    void pullSinks (SimpleObject* sink, int numSamples) noexcept;
    void reserveRenderOrder() noexcept;

    /** With the audio side out: gives every signal outlet of the graph a block of
        packedFloats floats in one contiguous memory, in load order, its samples kept,
        and points every port that read an old block at the new one. With packedFloats
        at kMaxBlockSize, outlets go back to pool blocks. Keeps the old layout when
        memory runs out. */
    void packSignalBlocks() noexcept;
    void collectSignalOutlets (const std::vector<SimpleObject*>& list, std::vector<SimpleOutlet*>& found) const;

    /** Gives the render order memory for as many shared blocks as there are outlets,
        when blocks are packed. Message thread, with the audio side out. */
    void prepareBlockSharing (size_t numOutlets) noexcept;

    // Owned by the controller; written on the message thread with the audio side
    // kept out, read by the audio thread inside the gate.
    const std::vector<SimpleObject*>& objects;
    RealtimeEventQueue& eventQueue;
    SimpleParameterRegistry& parameters;

    // Message thread writes, with the audio side out; the audio thread reads.
    int packedFloats = kMaxBlockSize;   // wanted size of a packed block
    int samplesPerPass = kMaxBlockSize; // the size in force

    // calloc'd, as the shared blocks below: pages never used are never touched.
    struct FreeMemory
    {
        void operator() (float* p) const noexcept { std::free (p); }
    };
    std::unique_ptr<float, FreeMemory> packedMemory;
    size_t packedMemoryFloats = 0;

    // Blocks passed along the render order.
    std::unique_ptr<float, FreeMemory> sharedMemory;
    SimpleBlockSharing blockSharing;

    // Set by prepare on the message thread; read by the load pass on the message thread.
    float sampleRate = 0.0f;

    // The gate between the threads: a block or a visit counts itself in processing
    // before it reads loading, a change sets loading before it reads processing
    // (sequentially consistent), so the two never overlap. processing counts, since
    // a host thread's visit and the audio thread's block may be inside together.
    std::atomic<bool> loading { true };
    std::atomic<int> processing { 0 };
    int changeDepth = 0; // message thread only

    // Read by the audio thread every block; changed on the message thread only while
    // the audio side is kept out (or by the audio thread itself).
    SimpleObject* dac = nullptr;
    SimpleAudioSink* audioSink = nullptr;
    std::vector<SimpleBlockHook*> blockHooks;
    std::vector<SimpleObject*> extraSinks;
    std::vector<SimpleObject*> renderRoots;
    SimpleRenderOrder renderOrder;

    // Signal outlets replaced while blocks may read them: message thread only.
    std::vector<SimpleOutlet*> retiredOutlets;
};
