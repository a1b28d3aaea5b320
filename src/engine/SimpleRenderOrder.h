#pragma once

#include "engine/SimpleBlockSharing.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleRenderOrderState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** An object whose render sums its signal inlets into its outlet, inlet 0 first, and
    can take that sum in steps: a planned pass then adds each inlet as soon as the
    block it reads is written, so that block can serve another outlet right away
    instead of waiting for the whole sum. The additions and their order stay those of
    one render. The object must render self-contained. */
class SimpleInletSum
{
public:
    /** Adds inlets [first, last) to this pass's running sum; first is where the call
        before stopped this pass, 0 starts it. blocks[k] is inlet first + k's block as
        the order gathered it, so the inlets themselves are not visited. The render that
        follows adds the rest and writes the outlet. Audio thread. */
    virtual void addInletsAhead (const float* const* blocks, size_t first, size_t last, int n) noexcept = 0;

protected:
    ~SimpleInletSum() = default;
};

/** The order of one graph's rendering pass, kept between passes so that a pass runs
    as a flat list instead of a recursive pull.

    A pass is what prerender on each root does (the first root always, a later one
    only when the pass has not reached it yet): the same objects, renders in the same
    order, the same one-block delay where a cycle closes and the same inactive inlets
    cutting their sources off. A replayed pass only renders: no render reads the
    marks, so it leaves them false; a pass pulled live sets and clears them as
    prerender and resetProcessed do. The order is recorded while a pass
    runs and replayed while nothing that steers the pull has changed since: no
    connection, outlet, inlet count, inactive flag or block length
    (SimpleObject::graphVersion). When a render changes one of these mid-pass, the
    rest of that pass is pulled live from exactly where the replay stood.

    A kept order may also be replayed as a plan, in which objects of one class that
    render self-contained (SimpleObject::rendersSelfContained) and have a batch render
    are gathered into one call: an object is moved ahead only past objects it is not
    connected to, and only once every neighbour that rendered before it has rendered,
    so every block is still written before it is read, and read before it is
    overwritten, exactly as in the recorded order. An object that is not
    self-contained stays where it was, with everything before it before and everything
    after it after; a change to the graph is then noticed at those objects only, the
    only renders that can make one (a change another thread makes meanwhile applies
    from the next pass, as it would had it come a moment later).

    When the plan shares blocks, a SimpleInletSum takes each inlet ahead of its render,
    once that inlet's writer has rendered and every earlier inlet is taken, and never
    before the last object that is not self-contained ahead of it: a pass that goes
    live midway has then taken nothing ahead for the sums it has not reached.

    Audio thread: run and clearMarks. Message thread, with the audio side kept out:
    reserve, which is the only place that allocates; a pass that outgrows what was
    reserved runs live and is not kept. */
class SimpleRenderOrder final
{
public:
    /** Room for a pass over at most this many objects. */
    void reserve (size_t numObjects);

    /** False until reserve has made room. */
    bool hasRoom() const noexcept { return stack.capacity() > 0 && steps.capacity() > 0; }

    /** Forgets the kept order (the objects may be gone). */
    void invalidate() noexcept { valid = false; }

    /** One pass of n samples over the roots (null roots are skipped). */
    void run (SimpleObject* const* roots, size_t numRoots, int n) noexcept;

    /** Clears the marks of every object the last pass rendered, as resetProcessed
        on the roots does (and by it, after a pass that was not replayed whole). */
    void clearMarks (SimpleObject* const* roots, size_t numRoots) noexcept;

    /** Lets the kept order share blocks between outlets (see SimpleBlockSharing); null
        turns it off. After each pass that recorded an order, the blocks are assigned
        along it, unless the pass met a cycle; a pass that is not replayed runs on the
        outlets' own blocks. Message thread, with the audio side kept out. */
    void shareBlocksWith (SimpleBlockSharing* blocks) noexcept { sharing = blocks; }

    /** True when the last pass replayed a kept order whole; for tests. */
    bool lastPassReplayed() const noexcept { return replayed; }

    /** The batch calls of the kept plan (0 when the order replays as recorded); for tests. */
    size_t batchCount() const noexcept;

private:
    struct Step
    {
        SimpleObject* object;
        int32_t fromInlet; // enter: the inlet of the object below whose pull it is; -1 for a root
        bool enter;        // enter (visiting, re-link) or render
    };

    struct Render
    {
        SimpleObject* object;
        size_t step; // its render step in steps
    };

    struct Frame
    {
        SimpleObject* object;
        size_t nextInlet;
    };

    struct Planned
    {
        SimpleObject* object;                // a lone render, when batch is null
        SimpleObject::BatchRender batch;     // else batched[first, first + count)
        SimpleSlotBatch::Render onSlots;     // the batch on slots[first, first + count), or null
        uint32_t first, count;
        size_t step;                         // of a lone render, in steps
        bool fixed;                          // a lone render of an object not self-contained
    };

    struct SumAhead
    {
        SimpleInletSum* sum;
        const SimpleObject* object; // the same object
        uint32_t before;            // runs just before this step of planned
        uint32_t first, last;       // the inlets it adds
        uint32_t blocks;            // their blocks from here on in sumBlocks
    };

    void plan() noexcept;
    void planSums() noexcept;
    void planSumOf (SimpleObject& object, SimpleInletSum& sum, uint32_t step, uint32_t earliest) noexcept;
    void enter (SimpleObject& object, int n) noexcept;
    void pullLive (int n) noexcept;
    void finishLive (size_t last, SimpleObject* const* roots, size_t numRoots, int n) noexcept;
    void record (SimpleObject* object, int32_t fromInlet, bool isEnter) noexcept;
    void assignSharedBlocks() noexcept;
    void gatherBatchPorts() noexcept;
    void gatherSumBlocks() noexcept;

    std::vector<Step> steps;
    std::vector<Frame> stack;
    std::vector<Render> renders;
    std::vector<Planned> planned;
    // The batches' members with their blocks, gathered once the order's blocks are
    // final (after sharing), so a replayed batch never walks the ports.
    std::vector<SimpleObject::SignalPorts> batched;
    std::vector<void*> slots; // beside batched: each member's state, for batches that render on slots
    std::vector<int32_t> done; // while planning: 1 for each render planned
    std::vector<SimpleBlockSharing::Rendered> executed; // the replayed renders, for sharing
    std::vector<SumAhead> sums;                         // by step, with a plan that shares blocks
    std::vector<SimpleBlockSharing::EarlyRead> earlyReads; // the inlets the sums take ahead
    std::vector<const float*> sumBlocks;                   // their blocks, once sharing is settled
    SimpleBlockSharing* sharing = nullptr;
    bool recording = false, valid = false, replayed = false, usePlan = false;
    bool metCycle = false; // the pass being recorded found a source still being visited
    uint32_t version = 0;
    int blockLength = -1;
};
