#include "presets/FactoryMarks.h"

#include "engine/FileIdentity.h"
#include "engine/KV_DurableWriter.h"
#include "presets/CheckedXml.h"
#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;

juce::String favouriteText (const juce::var& value)
{
    return (bool) value ? "1" : "0";
}

int rankOf (const juce::ValueTree& tree)
{
    return tree.hasProperty (ID::alphaID) ? (int) tree[ID::alphaID] : FactoryMarks::noRank;
}
} // namespace

bool FactoryMarks::load()
{
    return read();
}

bool FactoryMarks::read (bool again)
{
    if (unreadable)
        return false;

    KV_GzipHandler::ReadFailure failure;
    FileIdentity read;
    int error = 0;
    const auto tree = KV_GzipHandler::getValueTreeFromFile (file, failure, read, error);

    if (! tree.hasType (fileTypeID))
    {
        marks.clear();

        if (! file.exists())
            return true;

        // Missing when read, there now: another instance has just made it. Read
        // again under the folder's lock, which its writes hold, so the file is
        // whole and stays put while it is read. Missing again there means that
        // something other than a file is in its place.
        if (failure == KV_GzipHandler::ReadFailure::missing && ! again)
        {
            const KV_DurableWriter::FolderLock held (file.getParentDirectory());
            return FactoryMarks::read (true);
        }

        // Damaged: set aside, and the marks start again. Whole but unread (no
        // permission, an I/O error, memory): left as it is, and not written over.
        // One that cannot be moved aside is left as it is, not written over in
        // this run (said once, by the set-aside).
        if (tree.isValid() || KV_GzipHandler::isFileAtFault (failure))
        {
            if (CheckedXml::keepDamagedFile (file, tree.isValid() ? juce::String ("is damaged") : KV_GzipHandler::describe (failure)))
                return true;

            unreadable = true;
            return false;
        }

        unreadable = true;

        if (failure == KV_GzipHandler::ReadFailure::unreadable)
            CheckedXml::reportUnreadable (file, error, "the marks of factory presets are not kept in this run");
        else
            juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + " " + KV_GzipHandler::describe (failure)
                                      + "; the marks of factory presets are not kept in this run");
        return false;
    }

    marks.clear();

    for (const auto& child : tree)
    {
        const auto path = child[relativePathID].toString();

        if (! child.hasType (markID) || path.isEmpty())
            continue;

        Mark mark;
        mark.hasFavourite = child.hasProperty (ID::favID);
        mark.favourite = mark.hasFavourite ? favouriteText (child[ID::favID]) : juce::String();
        mark.hasAlpha = child.hasProperty (ID::alphaID);
        mark.alpha = mark.hasAlpha ? juce::jmax (noRank, (int) child[ID::alphaID]) : noRank;

        if (mark.hasFavourite || mark.hasAlpha)
            marks[path] = mark;
    }

    return true;
}

const FactoryMarks::Mark* FactoryMarks::find (const juce::String& relativePath) const
{
    const auto found = marks.find (relativePath);
    return found != marks.end() ? &found->second : nullptr;
}

void FactoryMarks::applyTo (juce::ValueTree node, const juce::String& relativePath) const
{
    const auto* mark = find (relativePath);

    if (mark == nullptr || ! node.isValid())
        return;

    if (mark->hasFavourite)
        node.setProperty (ID::favID, mark->favourite, nullptr);

    if (mark->hasAlpha && mark->alpha == noRank)
        node.removeProperty (ID::alphaID, nullptr);
    else if (mark->hasAlpha)
        node.setProperty (ID::alphaID, mark->alpha, nullptr);
}

bool FactoryMarks::set (const juce::String& relativePath, const juce::ValueTree& fileMetadata, const juce::ValueTree& edited)
{
    const auto folder = file.getParentDirectory();

    // Made as the writer makes folders: another instance making it first is no failure.
    if (relativePath.isEmpty() || KV_DurableWriter::makeFolder (folder) != 0)
        return false;

    // Read, changed and written under the folder's lock, which every instance
    // takes here: another instance's marks, set since or at the same moment, stay.
    const KV_DurableWriter::FolderLock held (folder);

    if (! read())
        return false;

    const auto before = marks;
    Mark mark;
    const auto favourite = favouriteText (edited[ID::favID]);
    mark.hasFavourite = favourite != favouriteText (fileMetadata[ID::favID]);
    mark.favourite = mark.hasFavourite ? favourite : juce::String();
    mark.alpha = rankOf (edited);
    mark.hasAlpha = mark.alpha != rankOf (fileMetadata);

    if (mark.hasFavourite || mark.hasAlpha)
        marks[relativePath] = mark;
    else
        marks.erase (relativePath);

    if (! KV_GzipHandler::writeValueTreeToFile (toTree(), file))
    {
        marks = before;
        return false;
    }

    return true;
}

juce::ValueTree FactoryMarks::toTree() const
{
    juce::ValueTree tree (fileTypeID);

    for (const auto& [path, mark] : marks)
    {
        juce::ValueTree child (markID);
        child.setProperty (relativePathID, path, nullptr);

        if (mark.hasFavourite)
            child.setProperty (ID::favID, mark.favourite, nullptr);

        if (mark.hasAlpha)
            child.setProperty (ID::alphaID, mark.alpha, nullptr);

        tree.appendChild (child, nullptr);
    }

    return tree;
}

} // namespace kelvane::zbr
