/*
 * Orders list items by returning a negative number when the first belongs earlier and a positive
 * one when it belongs later. Each comparator tries its own criterion first, be it the unfiltered
 * row, a rank or the favourite flag, and falls back on byName when that does not decide.
 */
#include "browser/ListboxSorter.h"

#include "presets/Identifiers.h"

namespace kelvane::zbr
{

namespace
{
// Runs of digits compare as numbers, so "Pad 2" comes before "Pad 10".
int byName (const juce::ValueTree& first, const juce::ValueTree& second)
{
    return first[Identifiers::ListDataID].toString().toLowerCase().compareNatural (
        second[Identifiers::ListDataID].toString().toLowerCase());
}

// The whole text must match, including its case, unlike the comparison in byName.
bool isAllRow (const juce::ValueTree& item)
{
    return item[Identifiers::ListDataID].toString() == Identifiers::noFilterID.toString();
}

/** Ranked items first, by ascending rank; equal or incomparable ranks give +1. */
int byRankThenName (const juce::ValueTree& first, const juce::ValueTree& second, const juce::Identifier& rank)
{
    // Having the property is what counts, not its value: an item ranked 0 still goes before one
    // without a rank. Ranks 1 and 3 give -1, ranks 3 and 1 give 1.
    const auto a = first.hasProperty (rank), b = second.hasProperty (rank);

    if (a && b)
        return first[rank] < second[rank] ? -1 : 1;
    if (a != b)
        return a ? -1 : 1;
    return byName (first, second);
}
} // namespace

int ListboxSorter::AtoZ::compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
{
    if (isAllRow (first))
        return -1;
    if (isAllRow (second))
        return 1;
    return byName (first, second);
}

int ListboxSorter::ZtoA::compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
{
    if (isAllRow (first))
        return -1;
    if (isAllRow (second))
        return 1;
    // Only the name comparison has its arguments swapped, so "Pad 10" precedes "Pad 2" while the
    // unfiltered row stays on top.
    return byName (second, first);
}

int ListboxSorter::Collection::compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
{
    return byRankThenName (first, second, Identifiers::colOrderID);
}

int ListboxSorter::Fav::compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
{
    // A missing property reads as false, so such an item sorts with the non-favourites.
    const bool a = first[Identifiers::favID], b = second[Identifiers::favID];
    if (a != b)
        return a ? -1 : 1;
    return byName (first, second);
}

int ListboxSorter::Alpha::compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
{
    return byRankThenName (first, second, Identifiers::alphaID);
}

} // namespace kelvane::zbr
