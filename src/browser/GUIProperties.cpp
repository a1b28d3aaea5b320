/*
 * Builds the browser's default state tree and hands out one shared instance per slot. The slot is
 * taken by reference: the first call fills it from makeDefaults, and later calls return the same
 * tree, so a change made through one holder is seen by the others. The defaults are set without an
 * undo manager and so enter no undo history.
 */
#include "browser/GUIProperties.h"

#include "presets/Identifiers.h"

namespace kelvane::zbr
{

namespace
{
// A list's selection is held as an array of row numbers, here with a single entry; -1 matches no
// row.
juce::var rows (int row)
{
    return juce::Array<juce::var> { row };
}

juce::ValueTree makeDefaults()
{
    using I = Identifiers;
    juce::ValueTree tree (I::GUIProperties);

    tree.setProperty (I::DirectoryMenuVisibleID, false, nullptr);
    tree.setProperty (I::SaveMenuVisibleID, false, nullptr);
    tree.setProperty (I::SearchBarTextID, juce::String(), nullptr);
    tree.setProperty (I::ShowProgramChangeID, false, nullptr);
    tree.setProperty (I::CollectionListboxID, rows (0), nullptr);
    tree.setProperty (I::CategoryListboxID, rows (0), nullptr);
    tree.setProperty (I::TypeListboxID, rows (0), nullptr);
    tree.setProperty (I::TimbreListboxID, rows (0), nullptr);
    tree.setProperty (I::PatchListboxID, rows (-1), nullptr);
    tree.setProperty (I::EditCollectionListboxID, rows (0), nullptr);
    tree.setProperty (I::EditCategoryListboxID, rows (0), nullptr);
    tree.setProperty (I::EditTypeListboxID, rows (0), nullptr);
    tree.setProperty (I::EditTimbreListboxID, rows (0), nullptr);
    tree.setProperty (I::AuditionModeActive, false, nullptr);

    // The save dialogue's fields live in a child tree of their own, apart from the list
    // selections, which are properties of the parent.
    juce::ValueTree inputs (Identifiers::IVT_StateID);
    inputs.setProperty (I::nameID, "Untitled", nullptr);
    inputs.setProperty (I::authorID, juce::String(), nullptr);
    inputs.setProperty (I::collectionID, "User", nullptr);
    inputs.setProperty (I::categoryID, juce::String(), nullptr);
    // Each tag slot is a separate property named by the identifier's text plus a digit from 0 to
    // 9. Code that reads the slots must build the names in the same way.
    for (int i = 0; i < 10; ++i)
    {
        inputs.setProperty (I::typesID.toString() + juce::String (i), juce::String(), nullptr);
        inputs.setProperty (I::timbresID.toString() + juce::String (i), juce::String(), nullptr);
    }
    tree.appendChild (inputs, nullptr);
    return tree;
}
} // namespace

std::shared_ptr<juce::ValueTree> getGUIProperties (std::shared_ptr<juce::ValueTree>& storeSlot)
{
    if (storeSlot == nullptr)
        storeSlot = std::make_shared<juce::ValueTree> (makeDefaults().createCopy());
    return storeSlot;
}

} // namespace kelvane::zbr
