// The browser's GUI-state tree: its defaults and its sharing through the store's slot.
#include "browser/GUIProperties.h"
#include "presets/Identifiers.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Checks the tree that getGUIProperties builds for an empty slot, and that a filled slot comes
// back as it is. The slot is a shared_ptr passed by reference, so the call can both fill it and
// return it. Both pointers then lead to one ValueTree, and what one browser writes the next one
// reads.
TEST (GUIProperties, AFirstBrowserStartsFromTheDefaults)
{
    std::shared_ptr<juce::ValueTree> slot;
    const auto tree = getGUIProperties (slot);

    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (slot, tree);
    EXPECT_EQ (tree->getType(), Identifiers::GUIProperties);
    // Four flags, the search text, eight filter and tag lists and the patch list: 4 + 1 + 8 + 1 =
    // 14.
    EXPECT_EQ (tree->getNumProperties(), 14);

    using I = Identifiers;
    // A missing property would also read as false, so it is the count above that proves these
    // exist.
    for (const auto& id : { I::DirectoryMenuVisibleID, I::SaveMenuVisibleID, I::ShowProgramChangeID, I::AuditionModeActive })
        EXPECT_FALSE ((bool) tree->getProperty (id)) << id.toString();
    EXPECT_EQ (tree->getProperty (I::SearchBarTextID).toString(), "");

    // Filter and tag lists on their first row ("ALL"), the patch list on none.
    for (const auto& id : { I::CollectionListboxID, I::CategoryListboxID, I::TypeListboxID, I::TimbreListboxID,
                            I::EditCollectionListboxID, I::EditCategoryListboxID, I::EditTypeListboxID,
                            I::EditTimbreListboxID })
        EXPECT_EQ (tree->getProperty (id), juce::var (juce::Array<juce::var> { 0 })) << id.toString();
    EXPECT_EQ (tree->getProperty (I::PatchListboxID), juce::var (juce::Array<juce::var> { -1 }));

    ASSERT_EQ (tree->getNumChildren(), 1);
    const auto inputs = tree->getChildWithName (Identifiers::IVT_StateID);
    ASSERT_TRUE (inputs.isValid());
    // Four leading properties, then ten pairs: pair n sits at 4 + 2n and 5 + 2n, so timbres9 is at
    // 23.
    EXPECT_EQ (inputs.getNumProperties(), 24);
    EXPECT_EQ (inputs[I::nameID].toString(), "Untitled");
    EXPECT_EQ (inputs[I::collectionID].toString(), "User");
    EXPECT_EQ (inputs.getPropertyName (4).toString(), "types0");
    EXPECT_EQ (inputs.getPropertyName (5).toString(), "timbres0");
    EXPECT_EQ (inputs.getPropertyName (23).toString(), "timbres9");
    for (int i = 0; i < 24; ++i)
    {
        // The name and the collection are the two inputs with a default text.
        if (i != 0 && i != 2)
        {
            EXPECT_EQ (inputs.getProperty (inputs.getPropertyName (i)).toString(), "") << i;
        }
    }
}

TEST (GUIProperties, ALaterBrowserGetsTheFilledSlotUnchanged)
{
    std::shared_ptr<juce::ValueTree> slot;
    auto first = getGUIProperties (slot);
    first->setProperty (Identifiers::SearchBarTextID, "pad", nullptr);
    first->setProperty (Identifiers::SaveMenuVisibleID, true, nullptr);

    const auto second = getGUIProperties (slot);
    // Compares the pointers, not the contents: a copy of the tree would fail.
    EXPECT_EQ (second, first);
    EXPECT_EQ (second->getProperty (Identifiers::SearchBarTextID).toString(), "pad");
    EXPECT_TRUE ((bool) second->getProperty (Identifiers::SaveMenuVisibleID));

    // A slot filled elsewhere is left alone.
    auto own = std::make_shared<juce::ValueTree> (Identifiers::GUIProperties);
    std::shared_ptr<juce::ValueTree> filled = own;
    EXPECT_EQ (getGUIProperties (filled), own);
    // No defaults are merged into a tree that came from elsewhere.
    EXPECT_EQ (own->getNumProperties(), 0);
}
} // namespace
