#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class SimpleInlet;
class SimpleObject;
class SimpleOutlet;

/** Blocks handed from outlet to outlet along a kept render order, so that a large
    graph works in a few cache-hot blocks instead of one block per outlet (as Pure
    Data reuses its signal buffers).

    An outlet gets a shared block only where nothing can tell: its object and its
    reader render self-contained, its object writes the whole block every render
    (SimpleObject::rendersEveryOutlet), its reader renders later in the same pass and
    its inlet cannot switch off (SimpleObject::maySwitchOffInlet), and the graph has
    no signal cycle. Then the block is written and read within one pass, and what it
    held before the pass never matters. Its block is free for another outlet once its
    reader has rendered; a block freed by a render is never handed to an outlet of
    that same render. Every other outlet keeps its own block, always.

    The order is only known on the audio thread, so the blocks are assigned there,
    after a pass that recorded an order, from memory and lists that the message
    thread made room for. A pass that is not replayed runs on the outlets' own blocks
    again; one whose replay stops midway first copies the blocks still waiting for
    their readers into the outlets' own blocks.

    setMemory, stopSharing and forget: message thread, with the audio side kept out.
    assign, release and keepLiveAndRelease: the audio thread, without allocating. */
class SimpleBlockSharing final
{
public:
    /** One render of the order that is replayed: objects rendered by one call share a step. */
    struct Rendered
    {
        SimpleObject* object;
        uint32_t step;
    };

    /** An inlet read before its object's render step (see SimpleInletSum). */
    struct EarlyRead
    {
        const SimpleInlet* inlet;
        uint32_t step;
        bool operator< (const EarlyRead& other) const noexcept { return std::less<const SimpleInlet*>() (inlet, other.inlet); }
    };

    SimpleBlockSharing() = default;
    SimpleBlockSharing (const SimpleBlockSharing&) = delete;
    SimpleBlockSharing& operator= (const SimpleBlockSharing&) = delete;

    /** Room for at most numBlocks shared blocks of stride floats at memory (null: none),
        for a graph with or without a signal cycle (with one, nothing is shared). Puts
        every outlet back on its own block first. Allocates its lists; false when memory
        runs out, and then nothing is shared. */
    bool setMemory (float* memory, size_t numBlocks, size_t stride, bool graphHasCycle);

    /** Gives every shared outlet and its reader the outlet's own block again. */
    void release() noexcept;

    /** As release, after copying n samples of each block that was written at or before
        step and is read after it into its outlet's own block. */
    void keepLiveAndRelease (uint32_t step, int n) noexcept;

    /** Shares what can be shared along order (steps never decreasing). The inlets in
        early (sorted) are read at their step instead of their object's. Uses the
        objects' renderSlot as scratch and leaves it at -1. */
    void assign (const Rendered* order, size_t count, const EarlyRead* early = nullptr, size_t numEarly = 0) noexcept;

    /** True when assign may share anything: there is memory and no signal cycle. */
    bool canShare() const noexcept { return memory != nullptr && ! cyclic; }

    /** The outlets and inlets are about to go: forgets them without touching them. */
    void forget() noexcept;

    /** The shared blocks the current assignment uses, and the outlets that use them. */
    size_t blocksInUse() const noexcept { return applied ? blocksUsed : 0; }
    size_t sharedOutlets() const noexcept { return applied ? entries.size() : 0; }

private:
    struct Entry
    {
        SimpleOutlet* outlet;
        SimpleInlet* reader;
        float* block;
        uint32_t written, read;
    };

    struct Active
    {
        uint32_t read;
        float* block;
        bool operator< (const Active& other) const noexcept { return read > other.read; } // a min-heap on read
    };

    bool shareable (const SimpleObject& writer, uint32_t step, const SimpleOutlet& outlet) const noexcept;

    float* memory = nullptr;
    size_t numBlocks = 0, stride = 0;
    bool cyclic = true;
    bool applied = false;
    size_t blocksUsed = 0;
    std::vector<Entry> entries;
    std::vector<Active> active;
    std::vector<float*> spare;
};
