#include "engine/SimpleBlockRunner.h"

#include "engine/RealtimeEventQueue.h"
#include "engine/SignalBlockPool.h"
#include "engine/SimpleParameterRegistry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

SimpleBlockRunner::SimpleBlockRunner (const std::vector<SimpleObject*>& graph, RealtimeEventQueue& queue,
                                      SimpleParameterRegistry& registry)
    : objects (graph), eventQueue (queue), parameters (registry)
{
}

void SimpleBlockRunner::setSink (SimpleObject* sink)
{
    dac = sink;
    SimpleObject::graphChanged();
    audioSink = dynamic_cast<SimpleAudioSink*> (sink);
}

void SimpleBlockRunner::forgetGraph()
{
    blockSharing.forget();
    dac = nullptr;
    audioSink = nullptr;
    retiredOutlets.clear();

    // Their objects left these lists as they went; entries a tool added go too.
    blockHooks.clear();
    extraSinks.clear();
}

void SimpleBlockRunner::prepare (double rate, int maxBlock)
{
    // A cache line of floats at least; kMaxBlockSize means the pool's blocks.
    const int floats = maxBlock > 0 && maxBlock < kMaxBlockSize ? (maxBlock + 15) / 16 * 16 : kMaxBlockSize;

    if (floats != packedFloats)
    {
        packedFloats = floats;

        // The blocks move as the audio side is let in again; an empty graph packs at its load.
        if (! objects.empty())
            changeGraph ([] {});
    }

    const auto r = (float) rate;

    if (r == sampleRate)
        return;

    sampleRate = r;
    reserveRenderOrder();

    for (auto* object : objects)
        if (object != nullptr)
            object->setSampleRate (r);
}

bool SimpleBlockRunner::enterAudioSide() noexcept
{
    // processing before loading; a change does the opposite (see keepAudioOut).
    processing.fetch_add (1);

    if (loading.load())
    {
        processing.fetch_sub (1);
        return false;
    }

    return true;
}

void SimpleBlockRunner::leaveAudioSide() noexcept
{
    processing.fetch_sub (1);
}

bool SimpleBlockRunner::keepAudioOut() noexcept
{
    if (changeDepth > 0)
    {
        ++changeDepth;
        return true;
    }

    // When loading was already set (from construction until the first load) the
    // audio thread cannot be inside the graph.
    const bool wasOut = loading.exchange (true);

    if (! wasOut && processing.load() > 0)
    {
        loading.store (false);
        return false;
    }

    changeDepth = 1;

    // A change may remove or move outlets: each goes back to its own block first.
    blockSharing.release();
    return true;
}

void SimpleBlockRunner::letAudioIn() noexcept
{
    if (--changeDepth > 0)
        return;

    // Still outside the audio side: blocks for the outlets made, room for the render
    // order of the changed graph.
    packSignalBlocks();
    SimpleObject::graphChanged();
    reserveRenderOrder();
    loading.store (false);

    // After loading is cleared: a host change turned away was marked before its visit
    // looked at loading, so it is seen here.
    parameters.applyWaitingHostChanges();
}

void SimpleBlockRunner::renderBlock (int numSamples, float* const* outputs, int numOutputs) noexcept
{
    eventQueue.process();
    float* left = numOutputs > 0 && outputs != nullptr ? outputs[0] : nullptr;
    float* right = numOutputs > 1 && outputs != nullptr ? outputs[1] : nullptr;

    // The graph renders at most samplesPerPass samples a pass; a longer host block takes several.
    for (int start = 0; start < numSamples; start += samplesPerPass)
    {
        const int n = std::min (samplesPerPass, numSamples - start);
        runBlockHooks (n);

        if (audioSink != nullptr)
            audioSink->setOutputs (left != nullptr ? left + start : nullptr, right != nullptr ? right + start : nullptr);

        pullSinks (dac, n);

        if (audioSink != nullptr)
            audioSink->setOutputs (nullptr, nullptr);
    }
}

void SimpleBlockRunner::collectSignalOutlets (const std::vector<SimpleObject*>& list,
                                                   std::vector<SimpleOutlet*>& found) const
{
    for (auto* object : list)
    {
        if (object == nullptr)
            continue;

        for (auto* outlet : object->getOutlets())
            if (outlet != nullptr && outlet->type == CONTYPE_SIGNAL && outlet->ownBuffer != nullptr)
                found.push_back (outlet);

        collectSignalOutlets (object->getChildren(), found);
    }
}

void SimpleBlockRunner::packSignalBlocks() noexcept
{
    // Pool blocks are already kMaxBlockSize floats: with nothing packed there is nothing to do.
    if (packedFloats >= kMaxBlockSize && packedMemory == nullptr)
    {
        prepareBlockSharing (0);
        return;
    }

    try
    {
        std::vector<SimpleOutlet*> found;
        collectSignalOutlets (objects, found);

        for (auto* outlet : retiredOutlets)
            if (outlet != nullptr && outlet->type == CONTYPE_SIGNAL && outlet->ownBuffer != nullptr)
                found.push_back (outlet);

        // Once each, in the order found. A taken outlet's block is held aside and its
        // ownBuffer cleared meanwhile, which marks it: found lists only outlets that own
        // a block, so a second sighting reads null. Neither loop can throw.
        std::vector<SimpleOutlet*> outlets;
        outlets.reserve (found.size());
        std::vector<float*> takenBlocks;
        takenBlocks.reserve (found.size());

        for (auto* outlet : found)
        {
            // Going back to the pool, outlets already there stay.
            if (outlet->ownBuffer != nullptr && (packedFloats < kMaxBlockSize || outlet->packed))
            {
                outlets.push_back (outlet);
                takenBlocks.push_back (outlet->ownBuffer);
                outlet->ownBuffer = nullptr;
            }
        }

        for (size_t k = 0; k < outlets.size(); ++k)
            outlets[k]->ownBuffer = takenBlocks[k];

        const bool pack = packedFloats < kMaxBlockSize;
        const auto stride = (size_t) packedFloats;
        std::unique_ptr<float, FreeMemory> memory;
        float* first = nullptr;

        if (pack)
        {
            // Zeroed, and one cache line spare to start on a line. From calloc: a large
            // one arrives as fresh zero pages, and the blocks never written (skipped
            // below) leave theirs untouched.
            memory.reset (static_cast<float*> (std::calloc (outlets.size() * stride + 16, sizeof (float))));

            if (memory == nullptr)
                throw std::bad_alloc();

            const auto address = reinterpret_cast<uintptr_t> (memory.get());
            first = memory.get() + ((64 - address % 64) % 64) / sizeof (float);
        }

        // The new block of every outlet, its samples kept (as many as both blocks hold).
        std::vector<std::pair<float*, float*>> moved;
        moved.reserve (outlets.size());
        std::vector<float*> poolBlocks;

        // Pool blocks never written: the new blocks start zeroed too, so they have nothing
        // to bring, and reading them would only fault their pages in (for the pool to give
        // back again). Asked for all at once; packed blocks are not the pool's.
        const auto poolFloats = pack ? stride : (size_t) kMaxBlockSize;
        std::vector<const float*> poolSources (outlets.size(), nullptr);
        std::unique_ptr<bool[]> unwritten (new bool[outlets.size() + 1]);

        for (size_t k = 0; k < outlets.size(); ++k)
            if (! outlets[k]->packed)
                poolSources[k] = outlets[k]->ownBuffer;

        signalPoolBlocksNeverWritten (poolSources.data(), outlets.size(), poolFloats, unwritten.get());

        for (size_t k = 0; k < outlets.size(); ++k)
        {
            auto* outlet = outlets[k];
            float* block = pack ? first + k * stride : SimpleOutlet::takePoolBlock();
            const auto oldFloats = outlet->packed ? (size_t) samplesPerPass : (size_t) kMaxBlockSize;
            const auto floats = std::min (oldFloats, poolFloats);

            if (outlet->packed || ! unwritten[k])
                std::memcpy (block, outlet->ownBuffer, sizeof (float) * floats);

            moved.emplace_back (outlet->ownBuffer, block);
        }

        // Nothing can fail from here on.
        for (size_t k = 0; k < outlets.size(); ++k)
        {
            auto* outlet = outlets[k];

            if (! outlet->packed)
                poolBlocks.push_back (outlet->ownBuffer);

            outlet->ownBuffer = moved[k].second;
            outlet->packed = pack;
        }

        // An outlet that wrote its own block moves with it: no look-up, and the walk
        // below then finds it already on its own block.
        for (size_t k = 0; k < outlets.size(); ++k)
            if (outlets[k]->buffer == moved[k].first)
                outlets[k]->buffer = moved[k].second;

        // Sorted for the look-ups only once a port needs one.
        bool movedSorted = false;

        const auto moveBlock = [&moved, &movedSorted] (float*& buffer)
        {
            if (buffer == nullptr || buffer == SimpleInlet::kEmptyBuffer || moved.empty())
                return;

            if (! movedSorted)
            {
                std::sort (moved.begin(), moved.end());
                movedSorted = true;
            }

            const auto at = std::lower_bound (moved.begin(), moved.end(), std::make_pair (buffer, (float*) nullptr));

            if (at != moved.end() && at->first == buffer)
                buffer = at->second;
        };

        // Every port that reads or writes an old block, a pass-through's included.
        std::vector<SimpleObject*> pending (objects.begin(), objects.end());

        while (! pending.empty())
        {
            auto* object = pending.back();
            pending.pop_back();

            if (object == nullptr)
                continue;

            // An outlet on its own block: moved above, or not moved at all.
            for (auto* outlet : object->getOutlets())
                if (outlet != nullptr && outlet->buffer != outlet->ownBuffer)
                    moveBlock (outlet->buffer);

            for (auto* inlet : object->getInlets())
                if (inlet != nullptr)
                    moveBlock (inlet->buffer);

            pending.insert (pending.end(), object->getChildren().begin(), object->getChildren().end());
        }

        for (auto* outlet : retiredOutlets)
            if (outlet != nullptr && outlet->buffer != outlet->ownBuffer)
                moveBlock (outlet->buffer);

        for (auto* block : poolBlocks)
            SimpleOutlet::givePoolBlock (block);

        packedMemory = std::move (memory);
        packedMemoryFloats = pack ? outlets.size() * stride : 0;
        samplesPerPass = pack ? packedFloats : kMaxBlockSize;
        prepareBlockSharing (pack ? outlets.size() : 0);
    }
    catch (...)
    {
        // Out of memory: the blocks stay where they were, and so does the pass length.
    }
}

namespace
{
/** True when the signal connections among the objects of list, or among the children
    of any of them, close a loop. */
bool hasSignalCycle (const std::vector<SimpleObject*>& list)
{
    // It runs for every load: the walk's bookkeeping lives on the stack, and reaches
    // the heap only for lists of many hundreds of objects. The lists inside
    // containers wait in a list of their own rather than on the call stack, so no
    // nesting of containers can overflow it.
    std::array<std::byte, 16384> arena;
    std::pmr::monotonic_buffer_resource memory (arena.data(), arena.size());

    // 1: on the path being walked, 2: done (no loop reached from it). One map for all
    // the lists: an object is walked once, whichever list a walk reached it from.
    std::pmr::unordered_map<const SimpleObject*, int> state (&memory);
    std::pmr::vector<std::pair<const SimpleObject*, size_t>> path (&memory);
    std::pmr::vector<const std::vector<SimpleObject*>*> lists (&memory);
    lists.push_back (&list);

    while (! lists.empty())
    {
        const auto& objects = *lists.back();
        lists.pop_back();

        for (auto* object : objects)
            if (object != nullptr && ! object->getChildren().empty())
                lists.push_back (&object->getChildren());

        for (auto* start : objects)
        {
            if (start == nullptr || state[start] != 0)
                continue;

            state[start] = 1;
            path.emplace_back (start, 0);

            while (! path.empty())
            {
                auto& [object, next] = path.back();
                const auto& outlets = object->getOutlets();
                const SimpleObject* target = nullptr;

                // Straight to the next signal connection: an object may have thousands of
                // message outlets and no signal one.
                while (target == nullptr && next < outlets.size())
                {
                    const auto* outlet = outlets[next++];

                    if (outlet != nullptr && outlet->type == CONTYPE_SIGNAL)
                        target = outlet->targetObject;
                }

                if (target == nullptr)
                {
                    state[object] = 2;
                    path.pop_back();
                    continue;
                }

                auto& seen = state[target];

                if (seen == 1)
                    return true;

                if (seen == 0)
                {
                    seen = 1;
                    path.emplace_back (target, 0);
                }
            }
        }
    }

    return false;
}
} // namespace

void SimpleBlockRunner::prepareBlockSharing (size_t numOutlets) noexcept
{
    blockSharing.release();
    renderOrder.shareBlocksWith (nullptr);
    renderOrder.invalidate();

    const auto stride = (size_t) packedFloats;
    std::unique_ptr<float, FreeMemory> memory;

    if (numOutlets > 0 && packedFloats < kMaxBlockSize)
    {
        // One cache line spare to start on a line.
        memory.reset (static_cast<float*> (std::calloc (numOutlets * stride + 16, sizeof (float))));

        if (memory == nullptr)
            numOutlets = 0;
    }

    bool cyclic = true;

    try
    {
        cyclic = hasSignalCycle (objects);
    }
    catch (...)
    {
        numOutlets = 0; // out of memory: nothing shared
    }

    float* first = nullptr;

    if (memory != nullptr && numOutlets > 0)
    {
        const auto address = reinterpret_cast<uintptr_t> (memory.get());
        first = memory.get() + ((64 - address % 64) % 64) / sizeof (float);
    }

    if (! blockSharing.setMemory (first, first != nullptr ? numOutlets : 0, stride, cyclic))
        first = nullptr;

    sharedMemory = first != nullptr ? std::move (memory) : nullptr;

    if (first != nullptr && ! cyclic)
        renderOrder.shareBlocksWith (&blockSharing);
}

size_t SimpleBlockRunner::getSignalMemoryInUse() const
{
    std::vector<SimpleOutlet*> found;
    collectSignalOutlets (objects, found);
    const auto stride = packedFloats < kMaxBlockSize ? (size_t) packedFloats : (size_t) kMaxBlockSize;
    return (found.size() - blockSharing.sharedOutlets() + blockSharing.blocksInUse()) * stride;
}

size_t SimpleBlockRunner::getSignalMemoryFloats() const
{
    std::vector<SimpleOutlet*> found;
    collectSignalOutlets (objects, found);
    size_t pooled = 0;

    for (auto* outlet : found)
        pooled += outlet->packed ? 0 : 1;

    return packedMemoryFloats + pooled * (size_t) kMaxBlockSize;
}

void SimpleBlockRunner::runBlockHooks (int numSamples) noexcept
{
    for (size_t k = 0; k < blockHooks.size(); ++k)
        blockHooks[k]->blockStarted (numSamples);
}

void SimpleBlockRunner::retireOutlet (SimpleOutlet* outlet)
{
    if (outlet != nullptr)
        retiredOutlets.push_back (outlet);
}

void SimpleBlockRunner::releaseRetiredOutlets()
{
    if (retiredOutlets.empty())
        return;

    // Inside the gate no block runs, and a block that ran when an outlet was retired has ended.
    changeGraph ([this]
    {
        for (auto* outlet : retiredOutlets)
        {
            outlet->disconnect();
            delete outlet;
        }

        retiredOutlets.clear();
    });
}

void SimpleBlockRunner::releaseRetiredOutletsOf (SimpleObject* owner)
{
    for (auto*& outlet : retiredOutlets)
    {
        if (outlet != nullptr && outlet->owner == owner)
        {
            outlet->disconnect();
            delete outlet;
            outlet = nullptr;
        }
    }

    retiredOutlets.erase (std::remove (retiredOutlets.begin(), retiredOutlets.end(), nullptr), retiredOutlets.end());
}

void SimpleBlockRunner::reserveRenderOrder() noexcept
{
    try
    {
        renderRoots.reserve (extraSinks.size() + 1);
        renderOrder.reserve (objects.size() + extraSinks.size());
    }
    catch (...)
    {
        // Without room the passes run live: the same output, only slower.
    }

    renderOrder.invalidate();
}

void SimpleBlockRunner::pullSinks (SimpleObject* sink, int numSamples) noexcept
{
    // The sink first, then the extra sinks it has not reached: the order that
    // SimpleRenderOrder keeps between passes.
    if (renderRoots.capacity() < extraSinks.size() + 1 || ! renderOrder.hasRoom())
    {
        blockSharing.release(); // pulled live: the order may differ from the one shared along
        renderOrder.invalidate(); // and the kept order's gathered blocks may be the shared ones
        if (sink != nullptr)
            sink->prerender (numSamples);

        for (size_t k = 0; k < extraSinks.size(); ++k)
            if (! extraSinks[k]->isVisiting())
                extraSinks[k]->prerender (numSamples);

        if (sink != nullptr)
            sink->resetProcessed();

        for (size_t k = 0; k < extraSinks.size(); ++k)
            extraSinks[k]->resetProcessed();

        return;
    }

    renderRoots.clear();
    renderRoots.push_back (sink);
    renderRoots.insert (renderRoots.end(), extraSinks.begin(), extraSinks.end());
    renderOrder.run (renderRoots.data(), renderRoots.size(), numSamples);
    renderOrder.clearMarks (renderRoots.data(), renderRoots.size());
}

void SimpleBlockRunner::addBlockHook (SimpleBlockHook* hook)
{
    if (hook != nullptr && std::find (blockHooks.begin(), blockHooks.end(), hook) == blockHooks.end())
        blockHooks.push_back (hook);
}

void SimpleBlockRunner::removeBlockHook (SimpleBlockHook* hook)
{
    blockHooks.erase (std::remove (blockHooks.begin(), blockHooks.end(), hook), blockHooks.end());
}

void SimpleBlockRunner::addExtraSink (SimpleObject* object)
{
    if (object != nullptr && std::find (extraSinks.begin(), extraSinks.end(), object) == extraSinks.end())
        extraSinks.push_back (object);

    SimpleObject::graphChanged();
}

void SimpleBlockRunner::removeExtraSink (SimpleObject* object)
{
    extraSinks.erase (std::remove (extraSinks.begin(), extraSinks.end(), object), extraSinks.end());
    SimpleObject::graphChanged();
}
