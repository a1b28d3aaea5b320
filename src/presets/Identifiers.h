/*
 * Holds the shared juce::Identifier constants for tree types and property keys, so that code on
 * both sides of a stored value uses the same one. Identifiers compare by their pooled text, which
 * makes a comparison cheap but exact in case. The C++ name and the stored text often differ, so
 * search saved files for the text in quotes. Both structs are mere scopes for static members and
 * cannot be constructed.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace kelvane::zbr
{

/** Every tree type and property key of the preset files, the metadata library, the
    browser state and the browser's GUI state. The texts are stored in files, so they
    are part of those formats and must never change, misspellings included
    ("QsConfimationState"). Inline members: each is built once, in declaration order,
    before main. */
struct Identifiers
{
    inline static const juce::Identifier noFilterID { "ALL" };
    // Holds a space, which juce::Identifier takes but an XML tag or attribute name cannot have.
    inline static const juce::Identifier noTagID { "NO TAG" };
    inline static const juce::Identifier pathID { "path" };
    inline static const juce::Identifier nameID { "name" };
    inline static const juce::Identifier authorID { "author" };
    inline static const juce::Identifier collectionID { "collection" };
    inline static const juce::Identifier notesID { "notes" };
    inline static const juce::Identifier categoryID { "category" };
    inline static const juce::Identifier typesID { "types" };
    inline static const juce::Identifier timbresID { "timbres" };
    inline static const juce::Identifier favID { "favourite" };
    inline static const juce::Identifier instrumentID { "instrument" };
    inline static const juce::Identifier selectedID { "selected" };
    // This key and the next differ only by the "VT" ending; they are separate entries.
    inline static const juce::Identifier multidragID { "multidrag" };
    inline static const juce::Identifier multidragVT_ID { "multidragVT" };
    inline static const juce::Identifier alphaID { "alpha" };
    inline static const juce::Identifier colOrderID { "colOrder" };
    inline static const juce::Identifier metaDataID { "metadata" };
    inline static const juce::Identifier assignedPatchID { "assigned_patch" };
    inline static const juce::Identifier paramDataID { "parameter_data" };
    // Numbered from 1, while the array below counts from 0: macroLabelID[0] is "macro_label1". All
    // four must stay above that array, which copies them while it is being built.
    inline static const juce::Identifier macroLabel1ID { "macro_label1" };
    inline static const juce::Identifier macroLabel2ID { "macro_label2" };
    inline static const juce::Identifier macroLabel3ID { "macro_label3" };
    inline static const juce::Identifier macroLabel4ID { "macro_label4" };
    /** The four macro labels in knob order, for code that indexes them. */
    inline static const juce::Identifier macroLabelID[4] { macroLabel1ID, macroLabel2ID, macroLabel3ID, macroLabel4ID };
    inline static const juce::Identifier ZBRPropsID { "ZBR_Props" };
    inline static const juce::Identifier GUIProperties { "GUIProperties" };
    inline static const juce::Identifier programChangeID { "ProgChangeSlots" };
    inline static const juce::Identifier andOrStateID { "AndOrStates" };
    // The stored text lacks the first "r" of the C++ name. A value tree asked for a key it does
    // not hold gives a void value, so a corrected spelling would make a saved setting look as if
    // it had never been set.
    inline static const juce::Identifier qsConfirmationStateID { "QsConfimationState" };
    inline static const juce::Identifier progChangeOverwriteStateID { "ProgChangeOverwriteState" };
    inline static const juce::Identifier patchSortStateID { "PatchSortState" };
    inline static const juce::Identifier searchBarStateID { "SearchBarState" };
    inline static const juce::Identifier lastDirectorySavedID { "LastDirectorySaved" };
    // The text has no "State" at its end, unlike the C++ name.
    inline static const juce::Identifier GlobalDirectoryListStateID { "GlobalDirectoryList" };
    inline static const juce::Identifier SaveMenuVisibleID { "saveMenuVisible" };
    // The text speaks of adding a collection where the C++ name speaks of a directory menu; only
    // the text counts in stored data.
    inline static const juce::Identifier DirectoryMenuVisibleID { "addCollectionVisible" };
    // Starts in lower case, whereas "SearchBarState" above starts with a capital; the two are
    // different keys.
    inline static const juce::Identifier SearchBarTextID { "searchBarText" };
    inline static const juce::Identifier ShowProgramChangeID { "showProgChange" };
    inline static const juce::Identifier AuditionModeActive { "auditionModeActive" };
    inline static const juce::Identifier MetadataLibraryID { "MD_LIB" };
    // Not to be confused with "Patch_VT" below: the two texts are distinct identifiers.
    inline static const juce::Identifier MdlChildID { "Patch" };
    inline static const juce::Identifier ListDataID { "ListData" };
    inline static const juce::Identifier SaveMenuListItemID { "SaveMenuListItem" };
    inline static const juce::Identifier PatchLibraryListItemID { "PatchLibraryListItem" };
    inline static const juce::Identifier ExportListItemID { "ExportListItem" };
    // The four "Edit_" texts match "Col_VT", "Cat_VT", "Type_VT" and "Timbre_VT" below with a
    // prefix added. "Patch_VT" has no such partner.
    inline static const juce::Identifier EditCollectionID { "Edit_Col_VT" };
    inline static const juce::Identifier EditCategoryID { "Edit_Cat_VT" };
    inline static const juce::Identifier EditTypeID { "Edit_Type_VT" };
    inline static const juce::Identifier EditTimbreID { "Edit_Timbre_VT" };
    // These keys shorten the words differently from the four above: "Edit_Type_VT" goes with
    // "typEditLBState", and "Edit_Timbre_VT" with "timEditLBState". One text therefore cannot be
    // built from the other by swapping its ending.
    inline static const juce::Identifier EditCollectionListboxID { "colEditLBState" };
    inline static const juce::Identifier EditCategoryListboxID { "catEditLBState" };
    inline static const juce::Identifier EditTypeListboxID { "typEditLBState" };
    inline static const juce::Identifier EditTimbreListboxID { "timEditLBState" };
    inline static const juce::Identifier CollectionVT_ID { "Col_VT" };
    inline static const juce::Identifier CategoryVT_ID { "Cat_VT" };
    inline static const juce::Identifier TypeVT_ID { "Type_VT" };
    inline static const juce::Identifier TimbreVT_ID { "Timbre_VT" };
    inline static const juce::Identifier PatchVT_ID { "Patch_VT" };
    // The same texts as the edit list box keys without "Edit". Four are cut to three letters,
    // while "patchLBState" keeps its whole word.
    inline static const juce::Identifier CollectionListboxID { "colLBState" };
    inline static const juce::Identifier CategoryListboxID { "catLBState" };
    inline static const juce::Identifier TypeListboxID { "typLBState" };
    inline static const juce::Identifier TimbreListboxID { "timLBState" };
    inline static const juce::Identifier PatchListboxID { "patchLBState" };
    // One letter apart from the plain texts: "Col_FVT" here, "Col_VT" above. Mixing them up still
    // compiles, since both are juce::Identifier, and shows only as data that is not found. There
    // is no filter text for patches.
    inline static const juce::Identifier CollectionFilterVT_ID { "Col_FVT" };
    inline static const juce::Identifier CategoryFilterVT_ID { "Cat_FVT" };
    inline static const juce::Identifier TypeFilterVT_ID { "Type_FVT" };
    inline static const juce::Identifier TimbreFilterVT_ID { "Timbre_FVT" };
    inline static const juce::Identifier ExportVT_ID { "expVT" };
    inline static const juce::Identifier IVT_StateID { "IVT_State" };

    // Deleted because there are only static members: an object would hold nothing.
    Identifiers() = delete;
};

/** The browser frame's keys, which the frame itself never reads: whether the browser
    shows (browser-state file and editor) and its text size step (user settings). The
    frame template calls them StateNodes; they live here so that the processor, below
    the browser, spells them once with it. */
struct PatchBrowserStateNodes
{
    // The text carries an "is" that the C++ name leaves out.
    inline static const juce::Identifier BrowserVisible { "isBrowserVisible" };
    inline static const juce::Identifier ZBRFontSize { "zbrFontSize" };

    PatchBrowserStateNodes() = delete;
};

} // namespace kelvane::zbr
