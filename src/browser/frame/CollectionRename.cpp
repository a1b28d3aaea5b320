/*
 * Renames a collection from a list of entries noted up front, so the file work never touches the
 * library tree. The entries carry the result from rewriteFiles to applyTo without a lock, so the
 * steps must run one after the other. Calling applyTo first changes nothing, as no entry is
 * handled yet.
 */
#include "browser/frame/CollectionRename.h"

#include "presets/Identifiers.h"

namespace kelvane::zbr
{

CollectionRename::CollectionRename (const juce::ValueTree& library, juce::String newCollection, juce::String oldCollection,
                                    const std::function<bool (const juce::String&)>& keep)
    : newName (std::move (newCollection)), oldName (std::move (oldCollection))
{
    for (const auto& node : library)
    {
        if (! node.hasType (Identifiers::MdlChildID))
            continue;

        const auto path = node[Identifiers::pathID].toString();
        bool inCollection = node[Identifiers::collectionID].toString() == oldName;

        // keep is asked only about presets of the old collection, so the count leaves out kept
        // presets of other collections.
        if (inCollection && keep && keep (path))
        {
            inCollection = false;
            ++keptFactoryPresets;
        }

        entries.push_back ({ path, inCollection });
    }
}

void CollectionRename::rewriteFiles (const std::function<bool()>& stopRequested,
                                     const std::function<void (double)>& setProgress)
{
    // Presets outside the collection count too: with 200 entries, progress is 0.25 after the 50th,
    // whether or not any file was rewritten.
    const auto total = (double) entries.size();
    double done = 0.0;

    for (auto& entry : entries)
    {
        if (entry.inCollection)
        {
            // An empty or relative path becomes an empty File, which does not exist, and so ends
            // as unreadable.
            const juce::File file (juce::File::isAbsolutePath (entry.path) ? entry.path : juce::String());
            entry.outcome = file.existsAsFile()
                                ? rewritePresetMetadata (file, file, Identifiers::collectionID, newName)
                                : PresetRewrite::unreadable;
            entry.handled = true;
        }

        // Checked after the entry is marked, so a file already rewritten still reaches applyTo.
        if (stopRequested && stopRequested())
            break;

        done += 1.0;
        if (setProgress)
            setProgress (done / total);
    }
}

juce::StringArray CollectionRename::applyTo (juce::ValueTree& library) const
{
    juce::StringArray notWritten;

    for (const auto& entry : entries)
    {
        if (! entry.handled)
            continue;

        if (entry.outcome == PresetRewrite::notWritten)
        {
            notWritten.add (entry.path);
            continue;
        }

        // The node is looked up again because the library may have changed meanwhile; one that has
        // since moved to another collection is left alone.
        auto node = library.getChildWithProperty (Identifiers::pathID, entry.path);
        if (node.isValid() && node[Identifiers::collectionID].toString() == oldName)
            node.setProperty (Identifiers::collectionID, newName, nullptr);
    }

    return notWritten;
}

} // namespace kelvane::zbr
