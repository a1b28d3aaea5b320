#include "SimpleRenderOrder.h"

#include "SimpleObject.h"

#include <algorithm>

namespace
{
template <typename Vector>
void growTo (Vector& v, size_t needed)
{
    if (v.capacity() < needed)
        v.reserve (std::max (needed, 2 * v.capacity()));
}
} // namespace

void SimpleRenderOrder::reserve (size_t numObjects)
{
    // A pass enters and renders each object once; the stack holds one frame per object at most.
    // Containers ask again for every child they add: growing by doubling keeps that linear.
    growTo (steps, 2 * numObjects + 16);
    growTo (stack, numObjects + 16);
    growTo (renders, numObjects + 16);
    growTo (planned, numObjects + 16);
    growTo (batched, numObjects + 16);
    growTo (slots, numObjects + 16);
    growTo (done, numObjects + 16);
    growTo (executed, numObjects + 16);
    growTo (sums, numObjects + 16);
    growTo (earlyReads, numObjects + 16);
    growTo (sumBlocks, 2 * numObjects + 16);
}

size_t SimpleRenderOrder::batchCount() const noexcept
{
    size_t count = 0;

    if (usePlan)
        for (const auto& p : planned)
            count += p.batch != nullptr ? 1 : 0;

    return count;
}

namespace
{
/** True when the neighbour rendered earlier in the recorded pass than slot and is not
    planned yet: then the object at slot must wait for it. */
bool waitsFor (const SimpleObject* neighbour, int32_t slot, const std::vector<int32_t>& planned) noexcept
{
    return neighbour != nullptr && neighbour->getRenderSlot() >= 0 && neighbour->getRenderSlot() < slot
           && planned[(size_t) neighbour->getRenderSlot()] == 0;
}

/** True when every neighbour (source or reader, over any connection) that rendered
    before the object at slot in the recorded pass is planned already. */
bool isReady (const SimpleObject& object, int32_t slot, const std::vector<int32_t>& planned) noexcept
{
    for (auto* inlet : object.getInlets())
    {
        if (waitsFor (inlet->source, slot, planned))
            return false;

        if (inlet->sourceOutlet != nullptr && waitsFor (inlet->sourceOutlet->owner, slot, planned))
            return false;
    }

    for (auto* outlet : object.getOutlets())
        if (waitsFor (outlet->targetObject, slot, planned))
            return false;

    return true;
}
} // namespace

// Walks the recorded renders in order; an object with a batch render takes along later
// objects with the same one that are ready, that is, whose every neighbour rendered
// before them is planned already, so each block is still written and read in the
// recorded order, and the batch members are independent of one another. The search
// never passes an object that is not self-contained, and looks a bounded way ahead,
// which keeps the walk linear and the batches to objects rendered close together.
// Runs on the audio thread after a recording pass: no allocation.
void SimpleRenderOrder::plan() noexcept
{
    usePlan = false;
    const size_t count = renders.size();

    if (count < 2 || done.capacity() < count || batched.capacity() < count || planned.capacity() < count)
        return;

    bool worthIt = false;

    for (const auto& r : renders)
        worthIt = worthIt || (r.object->rendersSelfContained() && r.object->batchRender() != nullptr);

    if (! worthIt)
        return;

    for (size_t k = 0; k < count; ++k)
        renders[k].object->setRenderSlot ((int32_t) k);

    // Eight to a batch unless a kind on slots asks for more; the walk looks eight
    // renders ahead per member it may take.
    constexpr size_t mostByDefault = 8, lookAheadPerMember = 8;
    done.assign (count, 0);
    planned.clear();
    batched.clear();
    size_t batches = 0;

    for (size_t k = 0; k < count; ++k)
    {
        if (done[k] != 0)
            continue;

        auto* object = renders[k].object;
        const bool contained = object->rendersSelfContained();
        const auto batch = contained ? object->batchRender() : nullptr;

        if (batch == nullptr)
        {
            done[k] = 1;
            planned.push_back ({ object, nullptr, nullptr, 0, 0, renders[k].step, ! contained });
            continue;
        }

        const auto* slotted = dynamic_cast<const SimpleSlotBatch*> (object);
        const size_t mostInBatch = slotted != nullptr ? (size_t) std::max (2, slotted->mostInBatch()) : mostByDefault;
        const size_t lookAhead = lookAheadPerMember * mostInBatch;
        const auto first = (uint32_t) batched.size();
        batched.push_back ({ object, nullptr, nullptr, nullptr });

        for (size_t m = k + 1; m < count && m <= k + lookAhead && batched.size() - first < mostInBatch; ++m)
        {
            auto* other = renders[m].object;

            if (! other->rendersSelfContained())
                break;

            if (done[m] == 0 && other->batchRender() == batch && isReady (*other, (int32_t) m, done))
                batched.push_back ({ other, nullptr, nullptr, nullptr });
        }

        // Marked only now: a member never counts as ready for its own batch's sake.
        for (size_t b = first; b < batched.size(); ++b)
            done[(size_t) batched[b].object->getRenderSlot()] = 1;

        const auto size = (uint32_t) batched.size() - first;

        if (size == 1)
        {
            batched.pop_back();
            planned.push_back ({ object, nullptr, nullptr, 0, 0, renders[k].step, false });
        }
        else
        {
            planned.push_back ({ nullptr, batch, nullptr, first, size, 0, false });
            ++batches;
        }
    }

    for (size_t k = 0; k < count; ++k)
        renders[k].object->setRenderSlot (-1);

    usePlan = batches > 0;
}

void SimpleRenderOrder::record (SimpleObject* object, int32_t fromInlet, bool isEnter) noexcept
{
    if (! recording)
        return;

    if (steps.size() == steps.capacity())
    {
        recording = false; // never grow on the audio thread: this pass stays live
        return;
    }

    steps.push_back ({ object, fromInlet, isEnter });
}

void SimpleRenderOrder::enter (SimpleObject& object, int n) noexcept
{
    object.setVisiting (true);

    if (object.getBlockSize() != (float) n)
        object.relinkSignalOutlets (n);
}

// The pull of prerender, with the recursion on an explicit stack, from whatever the stack holds.
void SimpleRenderOrder::pullLive (int n) noexcept
{
    while (! stack.empty())
    {
        auto& top = stack.back();
        auto& inlets = top.object->getInlets();
        bool pulled = false;

        while (top.nextInlet < inlets.size())
        {
            const auto i = top.nextInlet++;
            auto* inlet = inlets[i];

            if (inlet->inactive || inlet->connectedType != CONTYPE_SIGNAL)
                continue;

            if (inlet->source == nullptr)
                continue;

            if (inlet->source->isVisiting())
            {
                metCycle = true;
                continue;
            }

            auto* source = inlet->source;

            if (stack.size() == stack.capacity())
            {
                // Deeper than reserved: the recursive pull takes this branch.
                recording = false;
                source->prerender (n);
                continue;
            }

            enter (*source, n);
            record (source, (int32_t) i, true);
            stack.push_back ({ source, 0 });
            pulled = true;
            break;
        }

        if (pulled)
            continue;

        auto* object = stack.back().object;
        stack.pop_back();
        object->render (n);
        object->setProcessed (true);
        record (object, -1, false);
    }
}

// Ends a pass live after step `last` of the kept order: the stack the recursive pull
// would hold there is rebuilt from the steps, then the pull goes on from it; later
// roots as a live pass takes them (those already reached have their visiting mark).
void SimpleRenderOrder::finishLive (size_t last, SimpleObject* const* roots, size_t numRoots, int n) noexcept
{
    valid = false;
    stack.clear();

    // The replay sets no marks; the live pull needs them as they would stand here.
    for (size_t s = 0; s <= last; ++s)
    {
        const auto& step = steps[s];

        if (! step.enter)
        {
            step.object->setProcessed (true);
            stack.pop_back();
            continue;
        }

        step.object->setVisiting (true);

        if (! stack.empty() && step.fromInlet >= 0)
            stack.back().nextInlet = (size_t) step.fromInlet + 1;

        stack.push_back ({ step.object, 0 });
    }

    pullLive (n);

    for (size_t k = 1; k < numRoots; ++k)
    {
        if (roots[k] == nullptr || roots[k]->isVisiting())
            continue;

        enter (*roots[k], n);
        stack.push_back ({ roots[k], 0 });
        pullLive (n);
    }
}

void SimpleRenderOrder::run (SimpleObject* const* roots, size_t numRoots, int n) noexcept
{
    stack.clear();
    const auto now = SimpleObject::graphVersion();
    replayed = valid && version == now && blockLength == n;

    if (replayed && usePlan)
    {
        // Held in locals: the renders' calls cannot change them, so they stay in registers.
        const SumAhead* nextSum = sums.data();
        const SumAhead* const lastSum = nextSum + sums.size();

        for (size_t k = 0; k < planned.size(); ++k)
        {
            for (; nextSum != lastSum && nextSum->before == k; ++nextSum)
                nextSum->sum->addInletsAhead (sumBlocks.data() + nextSum->blocks, nextSum->first, nextSum->last, n);

            const auto& p = planned[k];

            if (p.onSlots != nullptr)
            {
                p.onSlots (batched.data() + p.first, slots.data() + p.first, (int) p.count, n);
                continue;
            }

            if (p.batch != nullptr)
            {
                p.batch (batched.data() + p.first, (int) p.count, n);
                continue;
            }

            p.object->render (n);

            // Self-contained renders change nothing that steers the pull; at any other
            // object every render before it in the recorded order has run, none after.
            if (p.fixed && SimpleObject::graphVersion() != now)
            {
                replayed = false;

                // The live rest may render in another order: on the outlets' own blocks.
                if (sharing != nullptr)
                    sharing->keepLiveAndRelease ((uint32_t) k, n);

                finishLive (p.step, roots, numRoots, n);
                return;
            }
        }

        return;
    }

    if (replayed)
    {
        // Every object of the order has blockSize n (the recording pass re-linked it),
        // and nothing reads the marks while the order runs, so a replay only renders.
        for (size_t k = 0; k < renders.size(); ++k)
        {
            const auto& r = renders[k];
            r.object->render (n);

            if (SimpleObject::graphVersion() != now)
            {
                // A render changed what steers the pull: the rest of the pass goes
                // live from here, and the next pass records anew.
                replayed = false;

                if (sharing != nullptr)
                    sharing->keepLiveAndRelease ((uint32_t) k, n);

                finishLive (r.step, roots, numRoots, n);
                return;
            }
        }

        return;
    }

    // A pass pulled live may render in another order than the one blocks were shared along.
    if (sharing != nullptr)
        sharing->release();

    metCycle = false;

    steps.clear();
    recording = true;
    version = now;
    blockLength = n;

    for (size_t k = 0; k < numRoots; ++k)
    {
        auto* root = roots[k];

        if (root == nullptr || (k > 0 && root->isVisiting()))
            continue;

        enter (*root, n);
        record (root, -1, true);
        stack.push_back ({ root, 0 });
        pullLive (n);
    }

    // A pass that changed the graph itself (a re-link, a render) is not kept.
    valid = recording && SimpleObject::graphVersion() == version;
    version = SimpleObject::graphVersion();
    recording = false;
    renders.clear();
    usePlan = false;
    sums.clear();
    earlyReads.clear();
    sumBlocks.clear();

    for (size_t s = 0; valid && s < steps.size(); ++s)
    {
        if (steps[s].enter)
            continue;

        if (renders.size() == renders.capacity())
            valid = false;
        else
            renders.push_back ({ steps[s].object, s });
    }

    if (valid)
        plan();

    if (valid && usePlan && sharing != nullptr && sharing->canShare() && ! metCycle)
        planSums();

    if (valid && sharing != nullptr && ! metCycle)
        assignSharedBlocks();

    if (valid && usePlan)
    {
        gatherBatchPorts();
        gatherSumBlocks();
    }
}

// Finds the sums that can take inlets ahead, and when: at planned step s an inlet is
// taken once its writer's step is behind, the inlet before it is taken, and no object
// that may change the graph lies between s and the sum's own render. An inlet whose
// block anything but its writer may touch ends the steps: it and the rest wait for
// the render. Runs on the audio thread after planning: no allocation (what does not
// fit in the reserved room is left to the renders).
void SimpleRenderOrder::planSums() noexcept
{
    sums.clear();
    earlyReads.clear();
    sumBlocks.clear();

    for (size_t k = 0; k < planned.size(); ++k)
    {
        const auto& p = planned[k];

        if (p.batch == nullptr)
            p.object->setRenderSlot ((int32_t) k);
        else
            for (uint32_t b = 0; b < p.count; ++b)
                batched[p.first + b].object->setRenderSlot ((int32_t) k);
    }

    uint32_t earliest = 0;

    for (size_t k = 0; k < planned.size(); ++k)
    {
        const auto& p = planned[k];

        if (p.fixed)
            earliest = (uint32_t) k + 1;
        else if (p.batch == nullptr && p.object->rendersSelfContained())
            if (auto* sum = dynamic_cast<SimpleInletSum*> (p.object))
                planSumOf (*p.object, *sum, (uint32_t) k, earliest);
    }

    for (const auto& p : planned)
    {
        if (p.batch == nullptr)
            p.object->setRenderSlot (-1);
        else
            for (uint32_t b = 0; b < p.count; ++b)
                batched[p.first + b].object->setRenderSlot (-1);
    }

    // Sums of different objects are independent; each one's steps are already in order.
    std::sort (sums.begin(), sums.end(), [] (const SumAhead& a, const SumAhead& b) {
        return a.before < b.before || (a.before == b.before && a.first < b.first);
    });
    std::sort (earlyReads.begin(), earlyReads.end());
}

void SimpleRenderOrder::planSumOf (SimpleObject& object, SimpleInletSum& sum, uint32_t step, uint32_t earliest) noexcept
{
    const auto& inlets = object.getInlets();

    // A render without inlet 0's block writes nothing.
    if (inlets.empty() || inlets[0]->buffer == nullptr)
        return;

    const size_t mine = sums.size();
    uint32_t at = earliest;

    for (size_t i = 0; i < inlets.size(); ++i)
    {
        const auto* inlet = inlets[i];
        uint32_t ready = at;

        // Null and the silent block of a free inlet are the same at any step.
        const bool fixedBlock = inlet->buffer == nullptr || (inlet->source == nullptr && inlet->buffer == SimpleInlet::emptyBuffer());

        if (! fixedBlock)
        {
            const auto* from = inlet->sourceOutlet;
            const auto* writer = inlet->source;

            // Only the writer, rendered once earlier in the pass, touches the block.
            if (inlet->inactive || inlet->connectedType != CONTYPE_SIGNAL || from == nullptr || writer == nullptr
                || from->owner != writer || writer == &object || from->externalBuffer || from->type != CONTYPE_SIGNAL
                || inlet->buffer != from->buffer || ! writer->rendersSelfContained() || writer->getRenderSlot() < 0
                || (uint32_t) writer->getRenderSlot() >= step)
                return;

            ready = std::max (at, (uint32_t) writer->getRenderSlot() + 1);
        }

        if (ready >= step || earlyReads.size() == earlyReads.capacity() || sumBlocks.size() == sumBlocks.capacity()
            || (sums.size() == sums.capacity() && (sums.size() == mine || sums.back().before != ready)))
            return;

        // This sum's inlets take consecutive places in sumBlocks, filled once sharing is settled.
        if (sums.size() > mine && sums.back().before == ready)
            sums.back().last = (uint32_t) i + 1;
        else
            sums.push_back ({ &sum, &object, ready, (uint32_t) i, (uint32_t) i + 1, (uint32_t) sumBlocks.size() });

        sumBlocks.push_back (nullptr);

        if (! fixedBlock)
            earlyReads.push_back ({ inlet, ready });

        at = ready;
    }
}

// Every block a batch member reads or writes is settled by now: a later change to one
// (a connection, a re-link, a split~ re-pointing its readers, sharing let go) comes
// with a new graph version, and the order is recorded, and this gathered, anew.
void SimpleRenderOrder::gatherBatchPorts() noexcept
{
    slots.clear();

    for (auto& entry : batched)
    {
        entry = SimpleObject::portsOf (*entry.object);
        const auto* onSlots = dynamic_cast<const SimpleSlotBatch*> (entry.object);

        if (slots.size() < slots.capacity())
            slots.push_back (onSlots != nullptr ? onSlots->batchSlot() : nullptr);
    }

    // A batch renders on slots when every member has one and the same render for them.
    for (auto& p : planned)
    {
        p.onSlots = nullptr;

        if (p.batch == nullptr || slots.size() < p.first + p.count)
            continue;

        const auto* head = dynamic_cast<const SimpleSlotBatch*> (batched[p.first].object);
        const auto render = head != nullptr ? head->slotBatchRender() : nullptr;
        bool everyOne = render != nullptr;

        for (uint32_t b = 0; everyOne && b < p.count; ++b)
        {
            const auto* member = dynamic_cast<const SimpleSlotBatch*> (batched[p.first + b].object);
            everyOne = member != nullptr && member->slotBatchRender() == render && slots[p.first + b] != nullptr;
        }

        if (everyOne)
            p.onSlots = render;
    }
}

// The blocks the sums take ahead, read from their inlets once, as they stand after sharing:
// like the batches' ports, they stay until the graph changes and the order is recorded anew.
void SimpleRenderOrder::gatherSumBlocks() noexcept
{
    for (const auto& s : sums)
    {
        const auto& inlets = s.object->getInlets();

        for (uint32_t i = s.first; i < s.last; ++i)
            sumBlocks[s.blocks + (i - s.first)] = inlets[i]->buffer;
    }
}

void SimpleRenderOrder::assignSharedBlocks() noexcept
{
    executed.clear();

    if (executed.capacity() < renders.size())
        return;

    if (usePlan)
    {
        for (size_t k = 0; k < planned.size(); ++k)
        {
            const auto& p = planned[k];

            if (p.batch == nullptr)
                executed.push_back ({ p.object, (uint32_t) k });
            else
                for (uint32_t b = 0; b < p.count; ++b)
                    executed.push_back ({ batched[p.first + b].object, (uint32_t) k });
        }
    }
    else
    {
        for (size_t k = 0; k < renders.size(); ++k)
            executed.push_back ({ renders[k].object, (uint32_t) k });
    }

    sharing->assign (executed.data(), executed.size(), earlyReads.data(), earlyReads.size());
}

void SimpleRenderOrder::clearMarks (SimpleObject* const* roots, size_t numRoots) noexcept
{
    if (replayed)
        return; // a replay sets no marks

    for (size_t k = 0; k < numRoots; ++k)
        if (roots[k] != nullptr)
            roots[k]->resetProcessed();
}
