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
    growTo (depths, numObjects + 16);
    growTo (byDepth, numObjects + 16);
    growTo (depthStarts, numObjects + 18);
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
/** Raises depth above the depth of a neighbour that rendered earlier in the recorded pass. */
void above (const SimpleObject* neighbour, int32_t slot, const std::vector<int32_t>& depths, int32_t& depth) noexcept
{
    if (neighbour != nullptr && neighbour->renderSlot >= 0 && neighbour->renderSlot < slot)
        depth = std::max (depth, depths[(size_t) neighbour->renderSlot] + 1);
}
} // namespace

// Orders the kept renders by depth and batches like objects of one depth. A depth is
// one more than that of every neighbour (source or reader, over any connection) that
// rendered earlier, so each block is written and read in the recorded order; an object
// that is not self-contained gets a depth of its own above all before it, and all
// after it go above it. Runs on the audio thread after a recording pass: no allocation.
void SimpleRenderOrder::plan() noexcept
{
    usePlan = false;
    const size_t count = renders.size();

    if (count < 2 || depths.capacity() < count || byDepth.capacity() < count || batched.capacity() < count
        || planned.capacity() < count || depthStarts.capacity() < count + 2)
        return;

    bool worthIt = false;

    for (const auto& r : renders)
        worthIt = worthIt || (r.object->rendersSelfContained() && r.object->batchRender() != nullptr);

    if (! worthIt)
        return;

    for (size_t k = 0; k < count; ++k)
        renders[k].object->renderSlot = (int32_t) k;

    depths.clear();
    int32_t floor = 0, top = 0;

    for (size_t k = 0; k < count; ++k)
    {
        auto* object = renders[k].object;
        const auto slot = (int32_t) k;
        int32_t depth = floor + 1;

        if (! object->rendersSelfContained())
        {
            depth = top + 1;
            floor = depth;
        }
        else
        {
            for (auto* inlet : object->inlets)
            {
                above (inlet->source, slot, depths, depth);
                above (inlet->sourceOutlet != nullptr ? inlet->sourceOutlet->owner : nullptr, slot, depths, depth);
            }

            for (auto* outlet : object->outlets)
                above (outlet->targetObject, slot, depths, depth);
        }

        depths.push_back (depth);
        top = std::max (top, depth);
    }

    for (size_t k = 0; k < count; ++k)
        renders[k].object->renderSlot = -1;

    // A stable counting sort by depth (depths run from 1 to top, and top <= count).
    depthStarts.assign ((size_t) top + 2, 0u);

    for (auto d : depths)
        ++depthStarts[(size_t) d + 1];

    for (size_t d = 1; d < depthStarts.size(); ++d)
        depthStarts[d] += depthStarts[d - 1];

    byDepth.resize (count);

    for (size_t k = 0; k < count; ++k)
        byDepth[depthStarts[(size_t) depths[k]]++] = (uint32_t) k;

    // Within one depth: the first object of each batch render gathers all others of
    // its depth with the same one; depths[] now marks the renders already placed.
    planned.clear();
    batched.clear();
    size_t batches = 0;

    for (size_t a = 0; a < count; ++a)
    {
        const auto k = byDepth[a];

        if (depths[k] < 0)
            continue;

        auto* object = renders[k].object;
        const bool contained = object->rendersSelfContained();
        const auto batch = contained ? object->batchRender() : nullptr;
        const auto depth = depths[k];
        depths[k] = -1;

        if (batch == nullptr)
        {
            planned.push_back ({ object, nullptr, 0, 0, renders[k].step, ! contained });
            continue;
        }

        const auto first = (uint32_t) batched.size();
        batched.push_back (object);

        for (size_t b = a + 1; b < count && depths[byDepth[b]] == depth; ++b)
        {
            auto* other = renders[byDepth[b]].object;

            if (other->rendersSelfContained() && other->batchRender() == batch)
            {
                batched.push_back (other);
                depths[byDepth[b]] = -1;
            }
        }

        const auto size = (uint32_t) batched.size() - first;

        if (size == 1)
        {
            batched.pop_back();
            planned.push_back ({ object, nullptr, 0, 0, renders[k].step, false });
        }
        else
        {
            planned.push_back ({ nullptr, batch, first, size, 0, false });
            ++batches;
        }
    }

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
    object.visiting = true;

    if (object.blockSize != (float) n)
        object.relinkSignalOutlets (n);
}

// The pull of prerender, with the recursion on an explicit stack, from whatever the stack holds.
void SimpleRenderOrder::pullLive (int n) noexcept
{
    while (! stack.empty())
    {
        auto& top = stack.back();
        auto& inlets = top.object->inlets;
        bool pulled = false;

        while (top.nextInlet < inlets.size())
        {
            const auto i = top.nextInlet++;
            auto* inlet = inlets[i];

            if (inlet->inactive || inlet->connectedType != CONTYPE_SIGNAL)
                continue;

            if (inlet->source == nullptr || inlet->source->visiting)
                continue;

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
        object->processed = true;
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
            step.object->processed = true;
            stack.pop_back();
            continue;
        }

        step.object->visiting = true;

        if (! stack.empty() && step.fromInlet >= 0)
            stack.back().nextInlet = (size_t) step.fromInlet + 1;

        stack.push_back ({ step.object, 0 });
    }

    pullLive (n);

    for (size_t k = 1; k < numRoots; ++k)
    {
        if (roots[k] == nullptr || roots[k]->visiting)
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
        for (const auto& p : planned)
        {
            if (p.batch != nullptr)
            {
                p.batch (batched.data() + p.first, (int) p.count, n);
                continue;
            }

            p.object->render (n);

            // Objects that render self-contained change nothing that steers the pull; at any other
            // object every render before it in the recorded order has run, and none after.
            if (p.fixed && SimpleObject::graphVersion() != now)
            {
                replayed = false;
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
        for (const auto& r : renders)
        {
            r.object->render (n);

            if (SimpleObject::graphVersion() != now)
            {
                // A render changed what steers the pull: the rest of the pass goes
                // live from here, and the next pass records anew.
                replayed = false;
                finishLive (r.step, roots, numRoots, n);
                return;
            }
        }

        return;
    }

    steps.clear();
    recording = true;
    version = now;
    blockLength = n;

    for (size_t k = 0; k < numRoots; ++k)
    {
        auto* root = roots[k];

        if (root == nullptr || (k > 0 && root->visiting))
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
}

void SimpleRenderOrder::clearMarks (SimpleObject* const* roots, size_t numRoots) noexcept
{
    if (replayed)
        return; // a replay sets no marks

    for (size_t k = 0; k < numRoots; ++k)
        if (roots[k] != nullptr)
            roots[k]->resetProcessed();
}
