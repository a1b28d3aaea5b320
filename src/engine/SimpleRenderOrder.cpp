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

    for (size_t s = 0; valid && s < steps.size(); ++s)
    {
        if (steps[s].enter)
            continue;

        if (renders.size() == renders.capacity())
            valid = false;
        else
            renders.push_back ({ steps[s].object, s });
    }
}

void SimpleRenderOrder::clearMarks (SimpleObject* const* roots, size_t numRoots) noexcept
{
    if (replayed)
        return; // a replay sets no marks

    for (size_t k = 0; k < numRoots; ++k)
        if (roots[k] != nullptr)
            roots[k]->resetProcessed();
}
