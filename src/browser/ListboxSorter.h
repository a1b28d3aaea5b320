#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kelvane::zbr
{

/** Comparators of the browser's list items for juce::ValueTree::sort. Each
    ends in the natural order of the lower-cased "ListData" texts (numbers by
    value, case ignored). Message thread. */
struct ListboxSorter
{
    /** "ALL" first, then ascending names. */
    struct AtoZ
    {
        int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const;
    };

    /** "ALL" first, then descending names. */
    struct ZtoA
    {
        int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const;
    };

    /** Items with a "colOrder" first, by ascending rank (equal ranks are never
        equal items), then the others by name. */
    struct Collection
    {
        int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const;
    };

    /** Favourites first, each group by name. */
    struct Fav
    {
        int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const;
    };

    /** Alpha-ranked presets first, by ascending "alpha", then the others by name. */
    struct Alpha
    {
        int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const;
    };

    ListboxSorter() = delete;
};

} // namespace kelvane::zbr
