#include "presets/BrowserStateTree.h"

#include "presets/Identifiers.h"
#include "presets/CheckedXml.h"
#include "presets/KV_GzipHandler.h"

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
    props.appendChild (juce::ValueTree (ID::lastDirectorySavedID).setProperty (stateID, juce::String(), nullptr), nullptr);
    return props;
}
} // namespace

juce::ValueTree makeDefaults (const juce::File& userPresetFolder, bool withFreeSlots)
{
    static const juce::ValueTree withSlots = buildDefaults (true);
    static const juce::ValueTree withoutSlots = buildDefaults (false);

    auto props = (withFreeSlots ? withSlots : withoutSlots).createCopy();
    props.getChild (props.getNumChildren() - 1).setProperty (stateID, userPresetFolder.getFullPathName(), nullptr);
    return props;
}

void merge (juce::ValueTree& state, const juce::ValueTree& savedProps)
{
    mergeTaking (state, savedProps.createCopy());
}

void mergeTaking (juce::ValueTree& state, juce::ValueTree savedProps)
{
    // Taken out first: each child is then moved over, not copied.
    juce::Array<juce::ValueTree> saved;

    for (const auto& child : savedProps)
        saved.add (child);

    savedProps.removeAllChildren (nullptr);

    for (int i = 0; i < saved.size(); ++i)
    {
        const auto& child = saved.getReference (i);
        const auto existing = state.getChildWithName (child.getType());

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

juce::Array<juce::File> readDirectoryList (const juce::ValueTree& list)
{
    juce::Array<juce::File> folders;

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

void followMovedFolders (Saved& saved, const juce::File& factoryFolder, const juce::File& userFolder)
{
    auto& folders = saved.directories;
    const juce::File current[] = { factoryFolder, userFolder };
    juce::Array<juce::File> stored;

    for (int i = 0; i < folders.size(); ++i)
    {
        const auto folder = folders.getReference (i);
        stored.add (folder);

        // The current folder missing (no factory presets installed) is no move.
        if (folder.isDirectory() || (i < 2 && folder == current[i]))
            continue;

        if (i < 2)
        {
            folders.set (i, current[i]);
            juce::Logger::writeToLog ("Lumetra FM: the preset folder " + folder.getFullPathName() + " no longer exists; "
                                      + current[i].getFullPathName() + " takes its place");
        }
        else
        {
            juce::Logger::writeToLog ("Lumetra FM: the preset folder " + folder.getFullPathName() + " is missing; it stays in the list");
        }
    }

    auto lastSaved = saved.state.getChildWithName (ID::lastDirectorySavedID);
    const auto path = lastSaved.getProperty (stateID).toString();

    if (! lastSaved.isValid() || path.isEmpty() || (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory()))
        return;

    auto replacement = userFolder;

    for (int i = 0; i < juce::jmin (2, stored.size()); ++i)
    {
        const auto& old = stored.getReference (i);
        const juce::File was (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());

        if (old == juce::File() || old == folders.getReference (i) || (was != old && ! was.isAChildOf (old)))
            continue;

        const auto inside = folders.getReference (i).getChildFile (was.getRelativePathFrom (old));
        replacement = inside.isDirectory() ? inside : folders.getReference (i);
        break;
    }

    lastSaved.setProperty (stateID, replacement.getFullPathName(), nullptr);
}

Saved fromSaved (juce::ValueTree saved, const juce::File& factoryFolder, const juce::File& userFolder)
{
    Saved result;
    auto savedProps = saved.getChildWithName (ID::ZBRPropsID);

    if (saved.isValid())
    {
        const auto list = savedProps.getChildWithName (ID::GlobalDirectoryListStateID);

        if (list.isValid())
            result.directories = readDirectoryList (list);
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

    if (savedProps.isValid())
        mergeTaking (result.state, savedProps);

    return result;
}

} // namespace kelvane::zbr::BrowserStateTree
