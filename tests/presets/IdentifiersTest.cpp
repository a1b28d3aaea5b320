#include "presets/Identifiers.h"
#include "presets/MDL_Manager.h"

#include <gtest/gtest.h>

using kelvane::zbr::Identifiers;

TEST (Identifiers, StoredKeysKeepTheirSpelling)
{
    // These texts are keys of files already on users' disks.
    EXPECT_EQ (Identifiers::qsConfirmationStateID.toString(), "QsConfimationState");
    EXPECT_EQ (Identifiers::DirectoryMenuVisibleID.toString(), "addCollectionVisible");
    EXPECT_EQ (Identifiers::MetadataLibraryID.toString(), "MD_LIB");
    EXPECT_EQ (kelvane::zbr::MDL_Manager::FileID.toString(), "KELVANE_COLLECTION");

    // Identifiers compare case-sensitively: a key in other case is another key.
    EXPECT_NE (Identifiers::pathID, juce::Identifier ("Path"));
}

TEST (Identifiers, MacroLabelsIndexInKnobOrder)
{
    EXPECT_EQ (Identifiers::macroLabelID[0], Identifiers::macroLabel1ID);
    EXPECT_EQ (Identifiers::macroLabelID[2], Identifiers::macroLabel3ID);
    EXPECT_EQ (Identifiers::macroLabelID[2].toString(), "macro_label3");
    EXPECT_EQ (Identifiers::macroLabelID[3], Identifiers::macroLabel4ID);
}
