/*
 * Turns a recorded render order into buffer assignments by treating each outlet's block as an
 * interval from the step that writes it to the step that reads it. assign collects these
 * intervals, hands out blocks greedily and then redirects the buffer pointers of outlet and inlet.
 * release undoes that from the same entries, so the entries must outlive the redirected pointers.
 * setMemory has to succeed with a non-null block and an acyclic graph before assign shares
 * anything.
 */
#include "engine/SimpleBlockSharing.h"

#include "engine/SimpleObject.h"

#include <algorithm>
#include <cstring>

bool SimpleBlockSharing::setMemory (float* first, size_t blocks, size_t floatsPerBlock, bool graphHasCycle)
{
    // Must come first, while the entries still describe which pointers lead into the old memory.
    release();
    memory = nullptr;
    numBlocks = 0;

    try
    {
        // Every outlet of the graph at most, so assign never grows a list.
        entries.reserve (blocks);
        active.reserve (blocks);
        spare.reserve (blocks);
    }
    catch (...)
    {
        return false;
    }

    memory = first;
    numBlocks = first != nullptr ? blocks : 0;
    stride = floatsPerBlock;
    cyclic = graphHasCycle;
    return true;
}

void SimpleBlockSharing::forget() noexcept
{
    entries.clear();
    applied = false;
    blocksUsed = 0;
}

void SimpleBlockSharing::release() noexcept
{
    if (! applied)
        return;

    for (const auto& e : entries)
    {
        auto* own = e.outlet->ownBuffer;

        // A pointer that no longer equals the shared block was redirected elsewhere since, and is
        // left alone.
        if (e.outlet->buffer == e.block)
            e.outlet->buffer = own;

        if (e.reader->buffer == e.block)
            e.reader->buffer = own;
    }

    forget();
}

void SimpleBlockSharing::keepLiveAndRelease (uint32_t step, int n) noexcept
{
    // With step 4, a block written at 2 and read at 6 is copied; one read at 4 has already been
    // consumed, and one written at 5 holds nothing of this pass yet.
    if (applied && n > 0)
        for (const auto& e : entries)
            if (e.written <= step && step < e.read)
                std::memcpy (e.outlet->ownBuffer, e.block, sizeof (float) * (size_t) std::min ((size_t) n, stride));

    release();
}

bool SimpleBlockSharing::shareable (const SimpleObject& writer, uint32_t step, const SimpleOutlet& outlet) const noexcept
{
    if (outlet.type != CONTYPE_SIGNAL || outlet.externalBuffer || outlet.ownBuffer == nullptr
        || outlet.buffer != outlet.ownBuffer)
        return false;

    const auto* inlet = outlet.targetInlet;
    const auto* reader = outlet.targetObject;

    // Read by exactly this inlet, as connected, later in the pass.
    if (inlet == nullptr || reader == nullptr || inlet->sourceOutlet != &outlet || inlet->source != &writer
        || inlet->connectedType != CONTYPE_SIGNAL || inlet->buffer != outlet.buffer || inlet->inactive)
        return false;

    // A slot of -1 means that the reader is not in the recorded order.
    if (reader->getRenderSlot() < 0 || (uint32_t) reader->getRenderSlot() <= step)
        return false;

    return reader->rendersSelfContained() && ! reader->maySwitchOffInlet (inlet->index);
}

void SimpleBlockSharing::assign (const Rendered* order, size_t count, const EarlyRead* early, size_t numEarly) noexcept
{
    release();

    if (memory == nullptr || cyclic || count == 0)
        return;

    // All slots are set before any outlet is examined, since shareable looks up readers that come
    // later in the order.
    for (size_t k = 0; k < count; ++k)
        order[k].object->setRenderSlot ((int32_t) order[k].step);

    for (size_t k = 0; k < count; ++k)
    {
        const auto& writer = *order[k].object;

        if (! writer.rendersSelfContained() || ! writer.rendersEveryOutlet())
            continue;

        for (auto* outlet : writer.getOutlets())
            if (outlet != nullptr && entries.size() < entries.capacity() && shareable (writer, order[k].step, *outlet))
            {
                auto read = (uint32_t) outlet->targetObject->getRenderSlot();
                // The comparison uses the inlet alone, so the 0 in the search key has no effect.
                const auto* at = std::lower_bound (early, early + numEarly, EarlyRead { outlet->targetInlet, 0 });

                if (at != early + numEarly && at->inlet == outlet->targetInlet)
                    read = at->step;

                entries.push_back ({ outlet, outlet->targetInlet, nullptr, order[k].step, read });
            }
    }

    for (size_t k = 0; k < count; ++k)
        order[k].object->setRenderSlot (-1);

    // In the order written: a block comes free once its reader's step has passed, and
    // the one freed last (the warmest) goes first.
    active.clear();
    spare.clear();
    blocksUsed = 0;

    for (auto& e : entries)
    {
        // Strictly less keeps a block read at step 5 from being rewritten at step 5. Intervals
        // 0-1, 1-2 and 2-3 thus need two blocks: the third takes over the first one's.
        while (! active.empty() && active.front().read < e.written)
        {
            spare.push_back (active.front().block);
            std::pop_heap (active.begin(), active.end());
            active.pop_back();
        }

        if (! spare.empty())
        {
            e.block = spare.back();
            spare.pop_back();
        }
        else if (blocksUsed < numBlocks)
        {
            e.block = memory + blocksUsed++ * stride;
        }

        // Without a block, or without room to push without allocating, the outlet stays on its own
        // buffer.
        if (e.block == nullptr || active.size() == active.capacity())
        {
            e.block = nullptr;
            continue;
        }

        active.push_back ({ e.read, e.block });
        std::push_heap (active.begin(), active.end());
    }

    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.block == nullptr; }),
                   entries.end());

    // Pointers change only now, when every remaining entry has a block.
    for (const auto& e : entries)
    {
        e.outlet->buffer = e.block;
        e.reader->buffer = e.block;
    }

    applied = ! entries.empty();
}
