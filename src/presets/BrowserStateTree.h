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

/** "GlobalDirectoryList" with "Dir0", "Dir1", ... holding the folders' full paths. */
juce::ValueTree makeDirectoryList (const juce::Array<juce::File>& folders);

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
};

/** Reads a browser state file ("browser_props.kelvane"). Without a readable file,
    the folders are the factory and the user folder; a readable file without a
    folder list gives none. */
Saved read (const juce::File& file, const juce::File& factoryFolder, const juce::File& userFolder);

/** The folders follow the home: places 0 (factory) and 1 (user) of the folder list
    whose stored folder no longer exists (a moved or copied home, a changed
    XDG_DATA_HOME or factory folder) take the current factory and user folders,
    and so does a save folder ("LastDirectorySaved") that no longer exists (one
    inside an old place keeps its place within the new one where that exists).
    Extra folders are kept even when missing (a drive may come back), each said
    in one line. A list that is empty stays empty. */
void followMovedFolders (Saved& saved, const juce::File& factoryFolder, const juce::File& userFolder);

/** The same for a file already decoded (an invalid tree when it could not be): the
    saved children are moved out of that tree, not copied. */
Saved fromSaved (juce::ValueTree saved, const juce::File& factoryFolder, const juce::File& userFolder);
} // namespace BrowserStateTree

} // namespace kelvane::zbr
