/*
 * Keeps one value and one mark per parameter in a fixed array, so repeated notes collapse into the
 * newest.
 */
#include "processor/HostChangesSinceState.h"

HostChangesSinceState::HostChangesSinceState (int numParameters)
    : size (juce::jmax (0, numParameters)), slots (std::make_unique<Slot[]> ((size_t) size))
{
}

void HostChangesSinceState::clear() noexcept
{
    for (int i = 0; i < size; ++i)
        slots[(size_t) i].changed.store (false);
}

void HostChangesSinceState::note (int index, float normalisedValue) noexcept
{
    if (index < 0 || index >= size)
        return;

    // The value first: whoever sees the mark reads this value or a later one.
    slots[(size_t) index].value.store (normalisedValue);
    slots[(size_t) index].changed.store (true);
}

std::vector<std::pair<int, float>> HostChangesSinceState::take()
{
    std::vector<std::pair<int, float>> taken;

    // The mark is cleared before the value is read: a note arriving in between marks the slot
    // again, so its value may be taken twice but is not lost.
    for (int i = 0; i < size; ++i)
        if (slots[(size_t) i].changed.exchange (false))
            taken.emplace_back (i, slots[(size_t) i].value.load());

    return taken;
}
