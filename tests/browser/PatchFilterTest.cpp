// The library's filter steps on a small library: tags after a gap and beyond
// slot 9, OR against AND, and "ALL".
#include "browser/library/PatchFilter.h"
#include "presets/Identifiers.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Each pair becomes one property, named by the types identifier followed by the slot number, as in
// slot 2 holding "Soft". Slots left out of the list get no property, which is how the fixtures
// make a gap.
juce::ValueTree node (const char* name, const char* collection, std::initializer_list<std::pair<int, const char*>> types)
{
    juce::ValueTree patch (Identifiers::MdlChildID);
    patch.setProperty (Identifiers::nameID, name, nullptr);
    patch.setProperty (Identifiers::pathID, juce::String ("/presets/") + name + ".xml", nullptr);
    patch.setProperty (Identifiers::collectionID, collection, nullptr);
    for (const auto& [slot, tag] : types)
        patch.setProperty (Identifiers::typesID.toString() + juce::String (slot), tag, nullptr);
    return patch;
}

juce::ValueTree library()
{
    juce::ValueTree lib (Identifiers::MetadataLibraryID);
    lib.appendChild (node ("Gap", "Pads", { { 0, "Warm" }, { 2, "Soft" } }), nullptr); // "Warm, ,Soft"
    // Slots 1 to 9 are missing here and slot 10 takes two digits, so a reader that stops at the
    // first gap or builds names from one digit would lose "Dark".
    lib.appendChild (node ("Eleven", "Keys", { { 0, "Soft" }, { 10, "Dark" } }), nullptr);
    lib.appendChild (node ("Plain", "Pads", { { 0, "Warm" } }), nullptr);
    return lib;
}

juce::StringArray names (const juce::ValueTree& tree)
{
    juce::StringArray list;
    for (const auto& child : tree)
        list.add (child[Identifiers::nameID].toString());
    return list;
}

// Stands in for a tag column as the filter sees it after a click: one child for each row, with its
// text and whether it is selected.
juce::ValueTree columnWith (std::initializer_list<std::pair<const char*, bool>> rows)
{
    juce::ValueTree items (Identifiers::TypeVT_ID);
    for (const auto& [text, selected] : rows)
    {
        juce::ValueTree item (Identifiers::PatchLibraryListItemID);
        item.setProperty (Identifiers::ListDataID, text, nullptr);
        item.setProperty (Identifiers::selectedID, selected, nullptr);
        items.appendChild (item, nullptr);
    }
    return items;
}

TEST (PatchFilter, EverySlotCountsInSlotOrder)
{
    const auto lib = library();
    EXPECT_EQ (tagsOf (lib.getChild (0), Identifiers::typesID), juce::StringArray ("Warm", "Soft"));
    EXPECT_EQ (tagsOf (lib.getChild (1), Identifiers::typesID), juce::StringArray ("Soft", "Dark"));
    // node() writes tags under the types identifier alone, so asking for timbres must give an
    // empty list instead of an error or the types.
    EXPECT_TRUE (tagsOf (lib.getChild (1), Identifiers::timbresID).isEmpty());
}

TEST (PatchFilter, SelectingAndDeselectingTagsAndValues)
{
    const auto lib = library();
    struct Step
    {
        const char* value;
        bool selected;
        const char* property;
        juce::StringArray expected;
    };
    // The steps build on each other, so their order matters. "Keys" on appends Eleven behind Gap
    // and Plain, while "ALL" on, with Eleven already there, ends in library order: Gap, Eleven,
    // Plain.
    const Step steps[] {
        { "Soft", true, "types", { "Gap", "Eleven" } }, // found after the gap
        { "Dark", true, "types", { "Gap", "Eleven" } }, // already there: added once
        { "Dark", false, "types", { "Gap" } },          // removed through slot 10
        { "warm", true, "types", { "Gap" } },           // tags are case-sensitive
        { "ALL", false, "types", {} },
        { "Pads", true, "collection", { "Gap", "Plain" } },
        { "Keys", true, "collection", { "Gap", "Plain", "Eleven" } },
        { "Pads", false, "collection", { "Eleven" } },
        { "ALL", true, "collection", { "Gap", "Eleven", "Plain" } },
    };

    // Declared outside the loop on purpose: every step works on what the step before it left.
    juce::ValueTree target ("Target");
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.value) + (s.selected ? " on" : " off"));
        filterNodes (lib, target, s.value, s.selected, juce::Identifier (s.property));
        EXPECT_EQ (names (target), s.expected);
    }
}

TEST (PatchFilter, AndKeepsPresetsWithEverySelectedTag)
{
    const auto lib = library();
    struct Case
    {
        bool andMode;
        std::initializer_list<std::pair<const char*, bool>> rows;
        const char* value;
        juce::StringArray expected;
    };
    // The value is the row just clicked and the rows are the column after that click. With OR the
    // call adds the matches of the value alone: "Warm" gives Gap and Plain, and Eleven stays out
    // although "Soft" is selected too. With AND the selected rows decide, so "Soft" and "Warm"
    // leave Gap.
    const Case cases[] {
        { true, { { "ALL", false }, { "Soft", true }, { "Warm", true } }, "Warm", { "Gap" } },
        { true, { { "ALL", false }, { "Dark", true }, { "Warm", true } }, "Warm", {} },
        // "ALL" still selected beside a tag is no tag of its own.
        { true, { { "ALL", true }, { "Soft", true } }, "Soft", { "Gap", "Eleven" } },
        { false, { { "ALL", false }, { "Soft", true }, { "Warm", true } }, "Warm", { "Gap", "Plain" } },
        { true, { { "ALL", true } }, "ALL", { "Gap", "Eleven", "Plain" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.andMode ? "AND " : "OR ") + c.value);
        // An empty target for each case, so that the result shows what this one call put there.
        juce::ValueTree target ("Target");
        filterNodesByTags (c.andMode, lib, target, c.value, true, Identifiers::typesID, columnWith (c.rows));
        EXPECT_EQ (names (target), c.expected);
    }

    // An empty value leaves the target alone.
    juce::ValueTree target ("Target");
    // A ValueTree child has a single parent, so a copy goes into the target and Gap stays in the
    // library.
    target.appendChild (lib.getChild (0).createCopy(), nullptr);
    // "Soft" is selected and would match Gap and Eleven, so finding Gap alone shows that nothing
    // was recomputed.
    filterNodesByTags (true, lib, target, {}, true, Identifiers::typesID, columnWith ({ { "Soft", true } }));
    EXPECT_EQ (names (target), juce::StringArray ("Gap"));
}
} // namespace
