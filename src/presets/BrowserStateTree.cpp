#include "presets/BrowserStateTree.h"

#include "presets/Identifiers.h"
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
    juce::ValueTree props (ID::ZBRPropsID);

    juce::ValueTree slots (ID::programChangeID);

    for (int i = 1; i <= 128; ++i)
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
    props.appendChild (juce::ValueTree (ID::lastDirectorySavedID).setProperty (stateID, userPresetFolder.getFullPathName(), nullptr), nullptr);
    return props;
}

void merge (juce::ValueTree& state, const juce::ValueTree& savedProps)
{
    for (int i = 0; i < savedProps.getNumChildren(); ++i)
    {
        const auto saved = savedProps.getChild (i);
        const auto existing = state.getChildWithName (saved.getType());

        if (! existing.isValid())
            continue;

        state.removeChild (existing, nullptr);
        // An index past the end appends.
        state.addChild (saved.createCopy(), i, nullptr);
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
    Saved result;
    const auto saved = KV_GzipHandler::getValueTreeFromFile (file);
    const auto savedProps = saved.getChildWithName (ID::ZBRPropsID);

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

    result.state = makeDefaults (userFolder).createCopy();

    if (savedProps.isValid())
        merge (result.state, savedProps);

    return result;
}

} // namespace kelvane::zbr::BrowserStateTree
