/*
 * Builds the preset browser's state tree and restores it from a file. read decodes the file and
 * passes the tree to fromSaved, which takes out the folder list with its default marks and lays
 * the remaining saved children over fresh defaults. followMovedFolders works on that result in
 * place, replacing stored folders and rewriting the paths that lay inside them. The marks it
 * relies on are written by the longer makeDirectoryList and by markDefaultSaveFolder; where a file
 * has none, the ending of the stored path decides.
 */
#include "presets/BrowserStateTree.h"

#include "presets/Identifiers.h"
#include "presets/CheckedXml.h"
#include "presets/KV_GzipHandler.h"
#include "presets/Paths.h"

#include <utility>
#include <vector>

namespace kelvane::zbr::BrowserStateTree
{

namespace
{
using ID = Identifiers;

juce::Identifier directoryKey (int index)
{
    return juce::Identifier ("Dir" + juce::String (index));
}
} // namespace

juce::ValueTree makeDefaults (const juce::File& userPresetFolder)
{
    return makeDefaults (userPresetFolder, true);
}

namespace
{
/** The defaults with an empty last save folder, built once: each call copies it,
    which costs one allocation per tree and none of the per-edit work (property
    messages, growing arrays) that building 128 slots edit by edit does. Never
    handed out or edited, only copied. */
juce::ValueTree buildDefaults (bool withFreeSlots)
{
    juce::ValueTree props (ID::ZBRPropsID);
    juce::ValueTree slots (ID::programChangeID);

    // Without free slots the slot list is still created, only empty: mergeTaking replaces children
    // that state already has, so a saved slot list would be ignored if this child were absent.
    for (int i = 1; withFreeSlots && i <= 128; ++i)
    {
        juce::ValueTree slot (juce::Identifier ("Slot" + juce::String (i)));
        slot.setProperty (ID::assignedPatchID, emptySlot, nullptr);
        slot.setProperty (ID::pathID, juce::String(), nullptr);
        slots.appendChild (slot, nullptr);
    }

    juce::ValueTree andOr (ID::andOrStateID);
    andOr.setProperty (typeAndFilterStateID, "or", nullptr);
    andOr.setProperty (timbreAndFilterStateID, "or", nullptr);

    props.appendChild (slots, nullptr);
    props.appendChild (andOr, nullptr);
    props.appendChild (juce::ValueTree (ID::qsConfirmationStateID).setProperty (stateID, true, nullptr), nullptr);
    props.appendChild (juce::ValueTree (ID::progChangeOverwriteStateID).setProperty (stateID, true, nullptr), nullptr);
    props.appendChild (juce::ValueTree (ID::patchSortStateID).setProperty (idID, 4, nullptr), nullptr);
    props.appendChild (juce::ValueTree (ID::searchBarStateID).setProperty (idID, 1, nullptr), nullptr);
    // This child must stay last, because makeDefaults fills in the user folder by position and not
    // by type.
    props.appendChild (juce::ValueTree (ID::lastDirectorySavedID).setProperty (stateID, juce::String(), nullptr), nullptr);
    return props;
}
} // namespace

juce::ValueTree makeDefaults (const juce::File& userPresetFolder, bool withFreeSlots)
{
    static const juce::ValueTree withSlots = buildDefaults (true);
    static const juce::ValueTree withoutSlots = buildDefaults (false);

    // Assigning a ValueTree shares its node, so without createCopy the user folder would be
    // written into the cached defaults and show up in later trees.
    auto props = (withFreeSlots ? withSlots : withoutSlots).createCopy();
    props.getChild (props.getNumChildren() - 1).setProperty (stateID, userPresetFolder.getFullPathName(), nullptr);
    return props;
}

void merge (juce::ValueTree& state, const juce::ValueTree& savedProps)
{
    // The deep copy is what gets emptied, so the caller's savedProps keeps its children.
    mergeTaking (state, savedProps.createCopy());
}

// Passing savedProps by value shares the node with the caller, which is why the caller's tree
// loses its children too.
void mergeTaking (juce::ValueTree& state, juce::ValueTree savedProps)
{
    // Taken out first: each child is then moved over, not copied.
    juce::Array<juce::ValueTree> saved;

    for (const auto& child : savedProps)
        saved.add (child);

    // A node has one parent at a time, so the children are detached here before state takes them.
    savedProps.removeAllChildren (nullptr);

    for (int i = 0; i < saved.size(); ++i)
    {
        const auto& child = saved.getReference (i);
        const auto existing = state.getChildWithName (child.getType());

        // A skipped child still uses up its index: with an unknown child first in the file and the
        // slot list second, the slot list lands at index 1, behind the filter state. A type saved
        // twice ends up with the later one.
        if (! existing.isValid())
            continue;

        state.removeChild (existing, nullptr);
        // An index past the end appends.
        state.addChild (child, i, nullptr);
    }
}

juce::ValueTree makeDirectoryList (const juce::Array<juce::File>& folders)
{
    juce::ValueTree list (ID::GlobalDirectoryListStateID);

    for (int i = 0; i < folders.size(); ++i)
        list.setProperty (directoryKey (i), folders.getReference (i).getFullPathName(), nullptr);

    return list;
}

juce::ValueTree makeDirectoryList (const juce::Array<juce::File>& folders, const juce::File& factoryFolder,
                                   const juce::File& userFolder)
{
    auto list = makeDirectoryList (folders);
    juce::ValueTree marks (followsDefaultListID);
    // An empty default is never marked. It would otherwise equal the empty file that
    // readDirectoryList gives for an unusable path.
    const juce::File defaults[] = { factoryFolder, userFolder };

    // A child, not properties beside "Dir0", ...: readers count those.
    for (int i = 0; i < juce::jmin (2, folders.size()); ++i)
        if (defaults[i] != juce::File() && folders.getReference (i) == defaults[i])
            marks.setProperty (directoryKey (i), true, nullptr);

    // Added even when nothing is marked: fromSaved takes the presence of this child as
    // defaultsMarked, which tells "both places were chosen" from "written before marks existed".
    list.appendChild (marks, nullptr);
    return list;
}

void markDefaultSaveFolder (juce::ValueTree& state, const juce::File& userFolder)
{
    auto lastSaved = state.getChildWithName (ID::lastDirectorySavedID);

    if (! lastSaved.isValid())
        return;

    const auto path = lastSaved.getProperty (stateID).toString();
    // The path is tested for being absolute before a File is made from it; an empty or relative
    // one counts as not the default.
    lastSaved.setProperty (followsDefaultID, juce::File::isAbsolutePath (path) && juce::File (path) == userFolder, nullptr);
}

juce::Array<juce::File> readDirectoryList (const juce::ValueTree& list)
{
    juce::Array<juce::File> folders;

    // The property count sets how many keys are looked up, so the keys must run from "Dir0"
    // without gaps and the list may hold no other properties. An unusable path still takes its
    // position, which keeps the factory folder at 0 and the user folder at 1.
    for (int i = 0; i < list.getNumProperties(); ++i)
    {
        const auto path = list.getProperty (directoryKey (i)).toString();
        folders.add (path.startsWithChar ('/') ? juce::File (path) : juce::File());
    }

    return folders;
}

Saved read (const juce::File& file, const juce::File& factoryFolder, const juce::File& userFolder)
{
    KV_GzipHandler::ReadFailure failure;
    FileIdentity identity;
    int error = 0;
    auto result = fromSaved (KV_GzipHandler::getValueTreeFromFile (file, failure, identity, error), factoryFolder, userFolder);
    result.unread = failure == KV_GzipHandler::ReadFailure::noMemory || failure == KV_GzipHandler::ReadFailure::unreadable;

    if (failure == KV_GzipHandler::ReadFailure::unreadable)
        CheckedXml::reportUnreadable (file, error);

    return result;
}

namespace
{
/** A folder at the default's place under some home or data folder (another's, or
    one this user had before): its path ends in place. */
bool isDefaultPlaceElsewhere (const juce::File& folder, const char* place)
{
    // The leading slash makes the match begin at a whole folder name: for a place "X/Presets",
    // "/home/a/X/Presets" matches and "/home/a/MyX/Presets" does not.
    return folder.getFullPathName().endsWith (juce::String ("/") + place);
}

/** A place that followed the home: the folder stored and the one now in its place. */
using Move = std::pair<juce::File, juce::File>;

/** The same place inside move's new folder when path is inside its old one. */
bool followInto (juce::String& path, const Move& move)
{
    // An empty old folder contains nothing, and a free slot's empty path is not absolute; both
    // leave path unchanged.
    if (move.first == juce::File() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    if (file != move.first && ! file.isAChildOf (move.first))
        return false;

    // With a move from /a/Presets to /b/Presets, "/a/Presets/Bass/x" becomes "/b/Presets/Bass/x",
    // and "/a/Presets" itself becomes "/b/Presets".
    path = file == move.first ? move.second.getFullPathName()
                              : move.second.getChildFile (file.getRelativePathFrom (move.first)).getFullPathName();
    return true;
}

/** userMoves: the user place's move, when it moved (the factory folder takes no saves). */
void followSaveFolder (juce::ValueTree& state, const juce::File& userFolder, const std::vector<Move>& userMoves)
{
    auto lastSaved = state.getChildWithName (ID::lastDirectorySavedID);
    const auto path = lastSaved.getProperty (stateID).toString();

    if (! lastSaved.isValid() || path.isEmpty())
        return;

    const juce::File was (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    // A stored mark outranks the path, so a folder marked as chosen is not taken for the default
    // even if its path looks like it.
    const bool isDefault = lastSaved.hasProperty (followsDefaultID)
                               ? (bool) lastSaved.getProperty (followsDefaultID)
                               : was == userFolder || isDefaultPlaceElsewhere (was, Paths::userPresetsPlace);

    // Only a chosen folder that still exists is kept. A default one is replaced even while the old
    // folder is there.
    if (! isDefault && was.isDirectory())
        return;

    auto replacement = userFolder;

    // A folder of the user's choice that is gone: its place inside a place that moved.
    for (const auto& move : userMoves)
    {
        // If the chosen "/a/Presets/Mine" is gone and the user place moved from /a/Presets to
        // /b/Presets, the result is "/b/Presets/Mine" where that directory exists, else
        // "/b/Presets". A folder outside the moved place falls back to userFolder.
        if (auto inside = path; ! isDefault && followInto (inside, move))
        {
            replacement = juce::File (inside).isDirectory() ? juce::File (inside) : move.second;
            break;
        }
    }

    lastSaved.setProperty (stateID, replacement.getFullPathName(), nullptr);
}
} // namespace

void followMovedFolders (Saved& saved, const juce::File& factoryFolder, const juce::File& userFolder)
{
    auto& folders = saved.directories;
    const juce::File current[] = { factoryFolder, userFolder };
    const char* const places[] = { Paths::factoryPresetsPlace, Paths::userPresetsPlace };
    const char* const kinds[] = { "factory", "user" };
    std::vector<Move> moves, userMoves;

    for (int i = 0; i < folders.size(); ++i)
    {
        // This has to be a copy: folders.set below overwrites the entry, and a reference would
        // then record a move from the new folder to itself.
        const auto folder = folders.getReference (i);

        // Places from 2 on have no default to follow, so a missing folder there is only logged.
        if (i >= 2)
        {
            if (! folder.isDirectory())
                juce::Logger::writeToLog ("Lumetra FM: the preset folder " + folder.getFullPathName() + " is missing; it stays in the list");

            continue;
        }

        // The current folder missing (no factory presets installed) is no move.
        if (folder == current[i])
            continue;

        const bool isDefault = saved.defaultsMarked ? saved.followsDefault[i] : isDefaultPlaceElsewhere (folder, places[i]);

        // A default place moves whether or not its old folder exists. A chosen place that exists
        // is left alone and records no move, so slot paths inside it stay as they are.
        if (isDefault)
            juce::Logger::writeToLog ("Lumetra FM: the default " + juce::String (kinds[i]) + " preset folder is now "
                                      + current[i].getFullPathName() + ", not " + folder.getFullPathName());
        else if (folder.isDirectory())
            continue;
        else
            juce::Logger::writeToLog ("Lumetra FM: the preset folder " + folder.getFullPathName() + " no longer exists; "
                                      + current[i].getFullPathName() + " takes its place");

        folders.set (i, current[i]);
        moves.emplace_back (folder, current[i]);

        if (i == 1)
            userMoves.push_back (moves.back());
    }

    // Runs before the early return because the save folder can need replacing when neither list
    // place moved, for instance with an empty folder list.
    followSaveFolder (saved.state, userFolder, userMoves);

    if (moves.empty())
        return;

    // slot is a handle to the shared node, so setting its property changes saved.state.
    for (auto slot : saved.state.getChildWithName (ID::programChangeID))
    {
        auto path = slot.getProperty (ID::pathID).toString();

        for (const auto& move : moves)
        {
            if (followInto (path, move))
            {
                slot.setProperty (ID::pathID, path, nullptr);
                // The first matching move ends the search, so a path is rewritten once. With moves
                // /a to /b and /b to /c, "/a/x" becomes "/b/x" and must not go on to "/c/x".
                break;
            }
        }
    }
}

Saved fromSaved (juce::ValueTree saved, const juce::File& factoryFolder, const juce::File& userFolder)
{
    Saved result;
    // Looking up a child of an invalid tree gives another invalid tree, so the lookups below also
    // work when nothing was decoded.
    auto savedProps = saved.getChildWithName (ID::ZBRPropsID);

    if (saved.isValid())
    {
        const auto list = savedProps.getChildWithName (ID::GlobalDirectoryListStateID);

        if (list.isValid())
        {
            result.directories = readDirectoryList (list);
            const auto marks = list.getChildWithName (followsDefaultListID);
            result.defaultsMarked = marks.isValid();

            // Without marks, getProperty gives an empty value and both flags become false;
            // defaultsMarked tells that apart from places marked as chosen.
            for (int i = 0; i < 2; ++i)
                result.followsDefault[i] = (bool) marks.getProperty (directoryKey (i));
        }
    }
    else
    {
        result.directories.add (factoryFolder);
        result.directories.add (userFolder);
    }

    // A saved slot list replaces the default one whole, so the 128 free slots are
    // only built when nothing replaces them.
    const bool slotsSaved = savedProps.getChildWithName (ID::programChangeID).isValid();
    result.state = makeDefaults (userFolder, ! slotsSaved);

    // This empties savedProps, so the folder list, its marks and slotsSaved must be read before
    // it. The folder list itself does not enter state, since the defaults have no child of that
    // type.
    if (savedProps.isValid())
        mergeTaking (result.state, savedProps);

    return result;
}

} // namespace kelvane::zbr::BrowserStateTree
