// The list comparators on small sets of items.
#include "browser/ListboxSorter.h"
#include "presets/Identifiers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelvane::zbr;

namespace
{
// Builds small item trees, sorts them with one comparator at a time and compares the resulting
// order of names. An item's rank goes into whichever property the comparator under test reads, and
// a void rank leaves that property out. Sorting works in place on the tree that is passed in.
struct Item
{
    const char* name;
    juce::var rank; // "alpha" or "colOrder" when not void
    bool favourite = false;
};

// The caller names the rank property, so one builder serves both the alpha and the collection
// comparators.
juce::ValueTree itemsOf (std::initializer_list<Item> items, const juce::Identifier& rankId)
{
    juce::ValueTree list ("List");
    for (const auto& item : items)
    {
        juce::ValueTree child (Identifiers::PatchLibraryListItemID);
        child.setProperty (Identifiers::ListDataID, item.name, nullptr);
        // Absent and 0 are different: "Zero" with rank 0 sorts first, while unranked items come
        // last.
        if (! item.rank.isVoid())
            child.setProperty (rankId, item.rank, nullptr);
        child.setProperty (Identifiers::favID, item.favourite ? "1" : "0", nullptr);
        list.appendChild (child, nullptr);
    }
    return list;
}

juce::StringArray namesOf (const juce::ValueTree& list)
{
    juce::StringArray names;
    for (const auto& child : list)
        names.add (child[Identifiers::ListDataID].toString());
    return names;
}

// ValueTree is a handle to shared data, so passing it by value still reorders the caller's tree.
template <typename Comparator>
juce::StringArray sorted (juce::ValueTree list)
{
    Comparator comparator;
    // No undo manager, and the order of equal items need not be kept, so the expected order has to
    // come from the comparator.
    list.sort (comparator, nullptr, false);
    return namesOf (list);
}

TEST (ListboxSorter, OrdersByNameNumbersAndFlags)
{
    // A function instead of a list, so that the second sort starts from the original order again.
    const auto names = [] { return itemsOf ({ { "beta", {} }, { "ALL", {} }, { "Alpha", {} }, { "10 pads", {} }, { "2 pads", {} } }, Identifiers::alphaID); };
    // Digits compare as numbers, 2 before 10, and case is ignored. "ALL" stays on top in both
    // directions.
    EXPECT_EQ (sorted<ListboxSorter::AtoZ> (names()), juce::StringArray ("ALL", "2 pads", "10 pads", "Alpha", "beta"));
    EXPECT_EQ (sorted<ListboxSorter::ZtoA> (names()), juce::StringArray ("ALL", "beta", "Alpha", "10 pads", "2 pads"));

    const auto favourites = itemsOf ({ { "Echo", {} }, { "Zed", {}, true }, { "Beta", {} }, { "Alpha", {}, true } },
                                     Identifiers::alphaID);
    // Favourites come first, and both groups are in alphabetical order.
    EXPECT_EQ (sorted<ListboxSorter::Fav> (favourites), juce::StringArray ("Alpha", "Zed", "Beta", "Echo"));

    const auto ranked = itemsOf ({ { "Unranked B", {} }, { "Two", 2 }, { "Unranked A", {} }, { "Zero", 0 } },
                                 Identifiers::alphaID);
    EXPECT_EQ (sorted<ListboxSorter::Alpha> (ranked), juce::StringArray ("Zero", "Two", "Unranked A", "Unranked B"));

    const auto collections = itemsOf ({ { "User", {} }, { "Factory", 1 }, { "Bass", {} }, { "Extra", 0 } },
                                      Identifiers::colOrderID);
    // Ranked collections go by number, Extra 0 before Factory 1; the unranked ones follow by name.
    EXPECT_EQ (sorted<ListboxSorter::Collection> (collections), juce::StringArray ("Extra", "Factory", "Bass", "User"));
}

TEST (ListboxSorter, EqualRanksAreNeverEqualItems)
{
    const auto two = itemsOf ({ { "A", 3 }, { "B", 3 } }, Identifiers::alphaID);
    ListboxSorter::Alpha alpha;
    ListboxSorter::Collection collection;
    EXPECT_EQ (alpha.compareElements (two.getChild (0), two.getChild (1)), 1);
    EXPECT_EQ (alpha.compareElements (two.getChild (1), two.getChild (0)), 1);

    const auto sameName = itemsOf ({ { "Pad", {} }, { "pad", {} } }, Identifiers::alphaID);
    // Names that differ only in case are equal, also for the collection comparator when neither
    // item has a rank.
    EXPECT_EQ (ListboxSorter::AtoZ().compareElements (sameName.getChild (0), sameName.getChild (1)), 0);
    EXPECT_EQ (collection.compareElements (sameName.getChild (0), sameName.getChild (1)), 0);
}
} // namespace
