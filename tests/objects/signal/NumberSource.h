#pragma once

#include "PatchHarness.h"

namespace test
{
/** A message object whose one number outlet can be wired into a signal inlet,
    which leaves that inlet without a block (as a number source does in a patch). */
class NumberSource final : public SimpleObject
{
public:
    NumberSource() : SimpleObject (0, nullptr) { addOutlet ("", CONTYPE_FLOAT); }
    void render (int) override {}
    void floatvalue (int, const float*) override {}
};

/** Wires a new NumberSource to inlet i of the object under test. */
inline void wireNumberSource (Patch& p, int inlet)
{
    auto& c = p.controller();
    auto* source = new NumberSource();
    c.appendObject (nullptr, source, true);
    source->setController (&c);
    c.connectObject (nullptr, source->getIndex(), 0, p.target()->getIndex(), inlet);
}

/** Float equality that also accepts NaN == NaN. */
inline bool sameFloat (float a, float b)
{
    return (a != a && b != b) || a == b;
}
} // namespace test
