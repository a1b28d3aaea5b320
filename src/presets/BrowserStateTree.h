#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kelvane::zbr
{

/** The browser's persistent state "ZBR_Props": its defaults, the merge with a saved
    copy and the folder list. Message thread. */
namespace BrowserStateTree
{
/** Property keys inside the children of "ZBR_Props". */
inline const juce::Identifier stateID { "state" };
inline const juce::Identifier idID { "id" };
inline const juce::Identifier typeAndFilterStateID { "typeAndFilterState" };
inline const juce::Identifier timbreAndFilterStateID { "timbreAndFilterState" };

/** Which places hold the default folder rather than one the user chose: the child
    "FollowsDefault" of "GlobalDirectoryList" (its "Dir0" and "Dir1" true for the
    factory and user places that do), and the property "followsDefault" of
    "LastDirectorySaved". A file written before these were kept has neither. */
inline const juce::Identifier followsDefaultListID { "FollowsDefault" };
inline const juce::Identifier followsDefaultID { "followsDefault" };

/** A free program-change slot. */
inline const juce::String emptySlot { "Empty" };

/** "ZBR_Props" with its seven children in order: 128 free slots, "or" filters, both
    confirmations on, factory sort order, name search, and the user folder as the
    last save folder. */
juce::ValueTree makeDefaults (const juce::File& userPresetFolder);

/** The same, with the slot list left empty unless withFreeSlots. */
juce::ValueTree makeDefaults (const juce::File& userPresetFolder, bool withFreeSlots);

/** Replaces each child of state by a deep copy of the saved child of the same type,
    moved to the saved child's index. Saved children of a type state lacks are
    ignored. */
void merge (juce::ValueTree& state, const juce::ValueTree& savedProps);

/** The same, moving the saved children over instead of copying them: savedProps
    is left without children. */
void mergeTaking (juce::ValueTree& state, juce::ValueTree savedProps);

/** "GlobalDirectoryList" with "Dir0", "Dir1", ... holding the folders' full paths,
    as files written before the default places were marked have it. */
juce::ValueTree makeDirectoryList (const juce::Array<juce::File>& folders);

/** The same, with "FollowsDefault" marking place 0 when it is factoryFolder and
    place 1 when it is userFolder: those follow the defaults of the next start,
    wherever they then are. */
juce::ValueTree makeDirectoryList (const juce::Array<juce::File>& folders, const juce::File& factoryFolder,
                                   const juce::File& userFolder);

/** Marks the save folder of state ("LastDirectorySaved") as the default when it is
    userFolder, as chosen otherwise. */
void markDefaultSaveFolder (juce::ValueTree& state, const juce::File& userFolder);

/** The folders a "GlobalDirectoryList" names, in index order. A path that is not
    absolute gives an empty file, which no scan reads. */
juce::Array<juce::File> readDirectoryList (const juce::ValueTree& list);

/** What a browser state file gives the preset store: the preset folders and the
    browser state over its defaults. */
struct Saved
{
    juce::Array<juce::File> directories;
    juce::ValueTree state;
    /** The file is there, but memory did not suffice to read it or the system would
        not let us (said once): the defaults stand, and the file must not be written
        over in this run. */
    bool unread = false;
    /** Whether the file marked which of places 0 and 1 held the default, and which did. */
    bool defaultsMarked = false;
    bool followsDefault[2] = { false, false };
};

/** Reads a browser state file ("browser_props.kelvane"). Without a readable file,
    the folders are the factory and the user folder; a readable file without a
    folder list gives none. */
Saved read (const juce::File& file, const juce::File& factoryFolder, const juce::File& userFolder);

/** The folders follow the home. Places 0 (factory) and 1 (user) of the folder list
    and the save folder ("LastDirectorySaved") that hold the default take the
    current factory and user folders at every start, whether or not the stored
    folder still exists (a copied home, a changed XDG_DATA_HOME or
    LUMETRA_FACTORY_PRESETS). A place holds the default when the file marks it so;
    in a file without marks, when it names the current default or the default's
    place under another home or data folder (".../Kelvane/Lumetra FM/Presets" for
    the user's, ".../Kelvane/Lumetra FM/Patches" for the factory's). A place the
    user chose stays as stored while it exists; one that no longer exists takes
    the current folder too (a save folder inside an old place keeps its place
    within the new one where that exists). Extra folders are kept even when
    missing (a drive may come back), each said in one line. A list that is empty
    stays empty. A program-change slot whose file lay inside a place that moved
    names the same file inside the new one. */
void followMovedFolders (Saved& saved, const juce::File& factoryFolder, const juce::File& userFolder);

/** The same for a file already decoded (an invalid tree when it could not be): the
    saved children are moved out of that tree, not copied. */
Saved fromSaved (juce::ValueTree saved, const juce::File& factoryFolder, const juce::File& userFolder);
} // namespace BrowserStateTree

} // namespace kelvane::zbr
