#pragma once

// JUCE keeps every name an Identifier was ever made from in one global pool, and
// sweeps it only every 30 seconds. Fed random names, it grows by thousands each
// second, every new name is a sorted insert into it, and libFuzzer takes the growth
// for a leak and re-runs the input to check. Swept after each input, the pool holds
// only the names still in use, as in a program that reads one file now and then.

#include <juce_core/juce_core.h>

namespace fuzzsupport
{
inline void sweepNamePool()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}
} // namespace fuzzsupport
