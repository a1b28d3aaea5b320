#include "presets/MDL_Manager.h"

#include "presets/PresetAdmission.h"
#include "presets/PresetFolderWalk.h"

// The library itself: its nodes, selection, validity and name checks, the
// factory folder's read-only rule and the user's marks of factory presets,
// removals and a collection's deletion, with the texts that report them. The
// scan and the cache, the merge with other instances and the collection files
// have files of their own.

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;
} // namespace

using namespace mdl;

MDL_Manager::MDL_Manager (juce::UndoManager* undo, juce::File cache)
    : undoManager (undo),
      library (ID::MetadataLibraryID),
      cacheFile (std::move (cache)),
      fileActions (DesktopFileActions::makeDefault())
{
    // Made here, on the message thread, so a worker only ever copies it.
    self = this;
    library.addListener (this);
    enterLiveLibraries (this);
}

MDL_Manager::~MDL_Manager()
{
    leaveLiveLibraries (this);
    library.removeListener (this);
    masterReference.clear();
}

void MDL_Manager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only "selected" turning true is a selection: other properties that read
    // as true ("collection" "80s", an "alpha" rank) must not load the preset.
    if (property != ID::selectedID || ! tree.isAChildOf (library) || ! (bool) tree.getProperty (property))
        return;

    listeners.call ([&tree] (Listener& l) { l.nodeSelected (tree); });
}

//==============================================================================
bool MDL_Manager::testForInvalidPatch (juce::ValueTree& patch, juce::File file)
{
    if (! patch.isValid())
        return true;

    const auto metadata = patch.getChildWithName (ID::metaDataID);

    if (! metadata.isValid() || ! patch.getChildWithName (ID::paramDataID).isValid())
        return true;

    for (const auto& key : { ID::nameID, ID::authorID, ID::collectionID })
        if (! metadata.hasProperty (key))
            return true;

    if (metadata.getProperty (ID::collectionID).toString().isEmpty())
        return true;

    for (const auto& key : { ID::notesID, ID::categoryID, ID::favID, ID::instrumentID, ID::typesID, ID::timbresID })
        if (! metadata.hasProperty (key))
            return true;

    // A tree with no file behind it (a collection being imported) skips this test.
    return file.getFileName().isNotEmpty() && ! file.existsAsFile();
}

juce::ValueTree MDL_Manager::findDuplicatePatch (juce::ValueTree& metadata)
{
    const auto key = keyOf (metadata);

    for (const auto& node : library)
        if (keyOf (node) == key)
            return node;

    return {};
}

juce::ValueTree MDL_Manager::parsePatchMetadata (juce::ValueTree patch, juce::String path)
{
    juce::ValueTree node (ID::MdlChildID);
    const auto metadata = patch.getChildWithName (ID::metaDataID);

    if (metadata.isValid())
        node.copyPropertiesAndChildrenFrom (metadata, nullptr);

    node.setProperty (ID::pathID, path, nullptr);
    convertList (node, metadata.getProperty (ID::timbresID).toString(), ID::timbresID);
    convertList (node, metadata.getProperty (ID::typesID).toString(), ID::typesID);
    return node;
}

void MDL_Manager::convertList (juce::ValueTree& node, juce::String list, juce::Identifier key)
{
    const auto text = list.trim();
    int number = 0;

    for (int start = 0; text.isNotEmpty() && start <= text.length();)
    {
        auto comma = text.indexOfChar (start, ',');

        if (comma < 0)
            comma = text.length();

        const auto piece = text.substring (start, comma);
        start = comma + 1;

        if (piece.isEmpty())
            continue;

        // A piece of blanks keeps its number, so the numbers follow the text's order.
        if (const auto item = piece.trim(); item.isNotEmpty())
            node.setProperty (key.toString() + juce::String (number), item, nullptr);

        ++number;
    }

    node.removeProperty (key, nullptr);
}

bool MDL_Manager::validatePatchNameString (juce::String name)
{
    return ! name.containsAnyOf ("\\/:*?\"<>|");
}

bool MDL_Manager::isUsableFileName (const juce::String& name)
{
    // A name beginning with "." would make a hidden file, which no scan lists.
    if (name.isEmpty() || name.startsWithChar ('.') || name.getNumBytesAsUTF8() > FreeFileNames::maxNameBytes
        || ! validatePatchNameString (name))
        return false;

    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c < 0x20 || *c == 0x7f)
            return false;

    return true;
}

juce::String MDL_Manager::describeUnusableName (const juce::String& name)
{
    if (! validatePatchNameString (name))
        return "Use of invalid character detected in patch name. Please edit your patch name.";

    if (! isUsableFileName (name))
        return "This patch name cannot be a file name: it is empty, begins with \".\", holds a control character or is longer than "
               + juce::String ((int) FreeFileNames::maxNameBytes) + " bytes. Please edit your patch name.";

    return {};
}

//==============================================================================
void MDL_Manager::selectPatch (juce::String path, bool notify)
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    for (auto node : library)
    {
        if (node.getProperty (ID::selectedID) == juce::var (true))
        {
            node.setProperty (ID::selectedID, false, undoManager);
            break;
        }
    }

    auto node = findNode (path);

    if (! node.isValid())
        return;

    if (notify)
        node.setProperty (ID::selectedID, true, undoManager);
    else
        node.setPropertyExcludingListener (this, ID::selectedID, true, undoManager);
}

void MDL_Manager::scanAndAddPatch (juce::File& file)
{
    const auto patch = readPresetTree (file);

    if (! patch.isValid())
        return;

    auto node = parsePatchMetadata (patch, file.getFullPathName());
    factoryMarks.applyTo (node, factoryRelativePath (file));

    if (undoManager != nullptr)
        undoManager->clearUndoHistory();

    library.appendChild (node, nullptr);
    listeners.call ([&node] (Listener& l) { l.nodeAdded (node); });
    selectPatch (node.getProperty (ID::pathID).toString(), true);
}

juce::ValueTree MDL_Manager::findNode (const juce::String& path) const
{
    return library.getChildWithProperty (ID::pathID, path);
}

bool MDL_Manager::listsPreset (const juce::String& name, const juce::String& collection) const
{
    for (const auto& node : library)
        if (node.getProperty (ID::nameID).toString() == name && node.getProperty (ID::collectionID).toString() == collection
            && juce::File::isAbsolutePath (node.getProperty (ID::pathID).toString())
            && juce::File (node.getProperty (ID::pathID).toString()).existsAsFile())
            return true;

    return false;
}

bool MDL_Manager::isInsidePresetFolders (const juce::File& file) const
{
    if (directories == nullptr || ! file.getFileName().matchesWildcard (wildcard.isNotEmpty() ? wildcard : "*.xml", false))
        return false;

    for (const auto& folder : *directories)
        if (folder.getFullPathName().isNotEmpty() && file.isAChildOf (folder))
            return true;

    return false;
}

bool MDL_Manager::isReallyInsidePresetFolders (const juce::File& file) const
{
    if (! isInsidePresetFolders (file))
        return false;

    // A link in a preset folder (the file, or a folder on its way) may lead anywhere.
    const auto real = realPathOf (file);

    if (real.isEmpty() || ! juce::File (real).getFileName().matchesWildcard (wildcard.isNotEmpty() ? wildcard : "*.xml", false))
        return false;

    for (const auto& folder : *directories)
        if (const auto realFolder = folder.getFullPathName().isNotEmpty() ? realPathOf (folder) : juce::String();
            realFolder.isNotEmpty() && real != realFolder && isWithin (real, realFolder))
            return true;

    return false;
}

bool MDL_Manager::isFactoryPreset (const juce::File& file) const
{
    const auto real = realPathOf (file);

    if (real.isEmpty())
        return false;

    for (const auto& folder : { directories != nullptr && ! directories->isEmpty() ? directories->getReference (0) : juce::File(),
                                factoryFolder })
        if (const auto realFolder = folder.getFullPathName().isNotEmpty() ? realPathOf (folder) : juce::String();
            realFolder.isNotEmpty() && isWithin (real, realFolder))
            return true;

    return false;
}

bool MDL_Manager::isInFactoryFolder (const juce::File& folder) const
{
    const auto real = folder.getFullPathName().isNotEmpty() ? realPathOf (folder) : juce::String();

    if (real.isEmpty())
        return false;

    for (const auto& root : { directories != nullptr && ! directories->isEmpty() ? directories->getReference (0) : juce::File(),
                              factoryFolder })
        if (const auto realRoot = root.getFullPathName().isNotEmpty() ? realPathOf (root) : juce::String();
            realRoot.isNotEmpty() && isWithin (real, realRoot))
            return true;

    return false;
}

juce::String MDL_Manager::factoryRelativePath (const juce::File& file) const
{
    if (! isFactoryPreset (file))
        return {};

    const juce::File roots[] = { directories != nullptr && ! directories->isEmpty() ? directories->getReference (0) : juce::File(),
                                 factoryFolder };

    // As the library lists it, and else where links lead.
    for (const auto& root : roots)
        if (root.getFullPathName().isNotEmpty() && file.isAChildOf (root))
            return file.getRelativePathFrom (root);

    const auto real = realPathOf (file);

    for (const auto& root : roots)
        if (const auto realRoot = root.getFullPathName().isNotEmpty() ? realPathOf (root) : juce::String();
            realRoot.isNotEmpty() && real != realRoot && isWithin (real, realRoot))
            return real.substring (realRoot.length()).trimCharactersAtStart ("/");

    return {};
}

void MDL_Manager::applyFactoryMarks()
{
    // Another instance may have marked or unmarked presets since they were read.
    factoryMarks.load();

    if (factoryMarks.isEmpty())
        return;

    // One pass over the library, then one look-up per node: a large library with a
    // few marks costs a relative path only for nodes under a factory folder.
    juce::StringArray roots;

    for (const auto& root : { directories != nullptr && ! directories->isEmpty() ? directories->getReference (0) : juce::File(),
                              factoryFolder })
        if (root.getFullPathName().isNotEmpty())
            roots.addIfNotAlreadyThere (root.getFullPathName());

    for (auto node : library)
    {
        const auto path = node.getProperty (ID::pathID).toString();

        for (const auto& root : roots)
            if (isWithin (path, root) && path != root)
                if (const auto relative = factoryRelativePath (juce::File (path)); relative.isNotEmpty())
                {
                    factoryMarks.applyTo (node, relative);
                    break;
                }
    }
}

bool MDL_Manager::removeOne (const juce::String& path, bool notifyListeners, bool moveToTrash)
{
    auto node = findNode (path);

    if (! node.isValid() || ! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    // The factory folder is shared by every user of the machine: never one user's to throw away.
    if (moveToTrash && isFactoryPreset (file))
    {
        keptFactoryPresets.push_back (file);
        return false;
    }

    if (moveToTrash)
    {
        // Only a preset of our folders may go: a crafted path, or a link, never moves another file.
        if (! isReallyInsidePresetFolders (file) || ! fileActions->moveToTrash (file))
        {
            DBG ("MDL_Manager: could not move " << path << " to the trash");
            failedRemovals.push_back (file);
            return false;
        }
    }

    library.removeChild (node, nullptr);

    if (notifyListeners)
        listeners.call ([&node] (Listener& l) { l.nodeRemoved (node); });

    return true;
}

bool MDL_Manager::removePatch (juce::String path, bool notifyListeners, bool moveToTrash)
{
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();

    failedRemovals.clear();
    keptFactoryPresets.clear();
    return removeOne (path, notifyListeners, moveToTrash);
}

void MDL_Manager::removePatchArray (juce::Array<juce::String> paths, bool notifyListeners, bool moveToTrash)
{
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();

    failedRemovals.clear();

    bool removedAny = false;

    for (const auto& path : paths)
        removedAny = removeOne (path, false, moveToTrash) || removedAny;

    // A batch that kept every file (factory presets, refusals) changed nothing:
    // the views must not empty themselves for it.
    if (notifyListeners && removedAny)
    {
        // Listeners take this as "the library changed"; the node itself is normally gone.
        auto node = findNode (paths.getLast());
        listeners.call ([&node] (Listener& l) { l.nodeRemoved (node); });
    }
}

void MDL_Manager::deleteCollection (juce::String collection)
{
    juce::Array<juce::String> paths;
    keptFactoryPresets.clear();

    for (const auto& node : library)
    {
        if (node.getProperty (ID::collectionID).toString() != collection)
            continue;

        // The factory folder is shared by every user of the machine: never one user's to throw away.
        const auto path = node.getProperty (ID::pathID).toString();

        if (juce::File::isAbsolutePath (path) && isFactoryPreset (juce::File (path)))
            keptFactoryPresets.push_back (juce::File (path));
        else
            paths.add (path);
    }

    removePatchArray (paths, true, true);
}

MDL_Manager::CollectionFiles MDL_Manager::countCollectionFiles (const juce::String& collection) const
{
    CollectionFiles files;

    for (const auto& node : library)
    {
        if (node.getProperty (ID::collectionID).toString() != collection)
            continue;

        const auto path = node.getProperty (ID::pathID).toString();
        ++(juce::File::isAbsolutePath (path) && isFactoryPreset (juce::File (path)) ? files.factory : files.user);
    }

    return files;
}

MDL_Manager::ImportReport MDL_Manager::describeCollectionDelete (const juce::String& collection, CollectionFiles files)
{
    if (files.user == 0 && files.factory > 0)
        return { "WARNING", "The collection '" + collection + "' holds factory patches only.\n"
                            "Factory patches are kept: nothing is moved to the trash." };

    return { "WARNING", "Move the collection '" + collection + "' to the trash?\n"
                        + (files.factory > 0 ? "Its factory patches are kept; only your own patches of it go.\n" : "")
                        + "This action cannot be undone." };
}

MDL_Manager::ImportReport MDL_Manager::describeCollectionDeleted (const juce::String& collection) const
{
    if (! failedRemovals.empty())
    {
        juce::StringArray paths;

        for (const auto& file : failedRemovals)
            paths.add (file.getFullPathName());

        return { "ERROR", "These patch files of the collection '" + collection + "' could not be moved to the trash:\n"
                              + paths.joinIntoString ("\n") };
    }

    if (! keptFactoryPresets.empty())
        return { "WARNING", "The factory patches of the collection '" + collection + "' are kept: "
                                + juce::String ((int) keptFactoryPresets.size()) + " factory patches stay in place." };

    return {};
}

MDL_Manager::ImportReport MDL_Manager::describeFactoryPresetKept (const juce::ValueTree& node, const juce::String& action)
{
    return { "WARNING", "The factory patch '" + node.getProperty (ID::nameID).toString() + "' cannot be " + action
                            + ": factory patches are kept as they are.\n" + node.getProperty (ID::pathID).toString() };
}

} // namespace kelvane::zbr
