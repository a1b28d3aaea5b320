#pragma once

#include "PatchHarness.h"

#include <string>
#include <vector>

namespace test
{
/** A patch made of these lines (parameter lines included) with every outlet of
    the object at the given position recorded, as patchWithObject does for a
    patch of one object line. */
inline Patch patchFromLines (const std::vector<std::string>& lines, int position)
{
    Patch p;
    p.ctrl = loadPatch (lines);
    auto& c = *p.ctrl;

    if (position < 0 || position >= (int) c.getObjects().size() || c.getObjects()[(size_t) position] == nullptr)
    {
        p.errorText = "no object at position " + std::to_string (position);
        return p;
    }

    p.object = c.getObjects()[(size_t) position];
    p.probe = new MessageProbe (p.object->getNumOutlets());
    c.appendObject (nullptr, p.probe, true);
    p.probe->setController (&c);
    p.probe->setEventQueue (&c.getEventQueue());

    for (int k = 0; k < p.object->getNumOutlets(); ++k)
    {
        p.sinkInletOfOutlet.push_back (-1);
        c.connectObject (nullptr, p.object->getIndex(), k, p.probe->getIndex(), k);
    }

    return p;
}

/** Counts what a framework parameter tells its host parameter. */
struct HostLinkCounter final : KFParameterHostLink
{
    explicit HostLinkCounter (int& c) : calls (c) {}
    void sendNormalisedValueToHost (float) override { ++calls; }
    int& calls;
};
} // namespace test
