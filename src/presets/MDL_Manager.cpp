#include "presets/MDL_Manager.h"

#include "presets/PresetFile.h"

#include "guikit/AlertWithThread.h"
#include "presets/CheckedXml.h"
#include "presets/KV_GzipHandler.h"

#include <cstdlib>
#include <set>

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;

const juce::String instrumentName { "Lumetra FM" };

/** The first node of the library whose "name" and "collection" equal the metadata's. */
juce::ValueTree findDuplicateIn (const juce::ValueTree& library, const juce::ValueTree& metadata)
{
    const auto& name = metadata.getProperty (ID::nameID);
    const auto& collection = metadata.getProperty (ID::collectionID);

    for (const auto& node : library)
        if (node.getProperty (ID::nameID) == name && node.getProperty (ID::collectionID) == collection)
            return node;

    return {};
}

/** The preset tree in a file: its root must be "patch" with a "metadata" child. */
juce::ValueTree readPresetTree (const juce::File& file)
{
    const auto xml = lumetra::PresetFile::readXml (file);

    if (xml == nullptr || ! xml->hasTagName ("patch"))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.getChildWithName (ID::metaDataID).isValid() ? tree : juce::ValueTree();
}

bool isScannable (const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && folder.exists();
}

/** Where a path really leads, every link and ".." resolved; empty when it leads nowhere. */
juce::String realPathOf (const juce::File& file)
{
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? juce::String (juce::CharPointer_UTF8 (resolved.get())) : juce::String();
}

/** True when the real path is the folder or lies inside it. */
bool isWithin (const juce::String& path, const juce::String& folder)
{
    return path == folder || path.startsWith (folder.endsWithChar ('/') ? folder : folder + "/");
}

/** Lists the preset files of the scanned folders. Links are followed, but never
    one that leads into a scanned folder or to a folder holding one (a link to
    ".." would list a folder's presets a second time, under another path), and
    no folder is walked twice in one scan (two links to it, or a cycle outside). */
class PresetFolderWalk
{
public:
    PresetFolderWalk (const juce::Array<juce::File>& folders, const juce::String& wildcard)
    {
        for (const auto& folder : folders)
            if (const auto real = isScannable (folder) ? realPathOf (folder) : juce::String(); real.isNotEmpty())
                scannedFolders.add (real);

        // As JUCE splits a wildcard list.
        patterns.addTokens (wildcard.isNotEmpty() ? wildcard : "*", ";,", "\"'");
        patterns.trim();
        patterns.removeEmptyStrings();
    }

    /** The preset files under one folder, in the order JUCE's recursive search gives.
        A folder already walked in this scan (through a link) is not walked again. */
    juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        juce::Array<juce::File> found;
        walk (folder, found);
        return found;
    }

private:
    void walk (const juce::File& folder, juce::Array<juce::File>& found)
    {
        const auto real = realPathOf (folder);

        // A folder reached a second time, through another link or round a cycle.
        if (real.isEmpty() || ! visited.insert (real).second)
            return;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                                juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        {
            const auto& file = entry.getFile();

            if (file.isSymbolicLink() && ! mayFollow (realPathOf (file)))
                continue;

            if (entry.isDirectory())
                walk (file, found);
            else if (matches (file.getFileName()))
                found.add (file);
        }
    }

    bool mayFollow (const juce::String& target) const
    {
        if (target.isEmpty())
            return false;

        for (const auto& scanned : scannedFolders)
            if (isWithin (target, scanned) || isWithin (scanned, target))
                return false;

        return true;
    }

    bool matches (const juce::String& name) const
    {
        for (const auto& pattern : patterns)
            if (name.matchesWildcard (pattern, ! juce::File::areFileNamesCaseSensitive()))
                return true;

        return false;
    }

    juce::StringArray scannedFolders, patterns;
    std::set<juce::String> visited;
};
} // namespace

struct MDL_Manager::ScanResult
{
    juce::ValueTree library { ID::MetadataLibraryID };
    std::vector<juce::File> invalid, legacy, duplicates;
};

MDL_Manager::MDL_Manager (juce::UndoManager* undo, juce::File cache)
    : undoManager (undo),
      library (ID::MetadataLibraryID),
      cacheFile (std::move (cache)),
      fileActions (DesktopFileActions::makeDefault())
{
    // Made here, on the message thread, so a worker only ever copies it.
    self = this;
    library.addListener (this);
}

MDL_Manager::~MDL_Manager()
{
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
MDL_Manager::ScanResult MDL_Manager::scanFolders (kelvane::gui::AlertWithThread* alert, juce::Array<juce::File>& workList,
                                                  std::function<bool (juce::File)>& legacyTest)
{
    ScanResult result;
    const auto folders = directories != nullptr ? *directories : juce::Array<juce::File>();
    PresetFolderWalk walk (folders, wildcard);
    std::vector<juce::Array<juce::File>> filesPerFolder;
    int total = 0, counter = 0;

    for (const auto& folder : folders)
        if (isScannable (folder))
            total += filesPerFolder.emplace_back (walk.filesIn (folder)).size();

    for (auto& files : filesPerFolder)
    {
        workList = std::move (files);

        for (const auto& file : workList)
        {
            if (alert != nullptr)
            {
                if (alert->threadShouldExit())
                    break;

                if (counter < total)
                    ++counter;

                alert->setProgress ((double) counter / (double) total);
            }

            if (legacyTest && legacyTest (file))
            {
                result.legacy.push_back (file);
                continue;
            }

            auto patch = readPresetTree (file);

            if (! patch.isValid())
                continue;

            if (testForInvalidPatch (patch, file))
            {
                result.invalid.push_back (file);
                continue;
            }

            auto metadata = patch.getChildWithName (ID::metaDataID);

            if (findDuplicateIn (result.library, metadata).isValid())
            {
                result.duplicates.push_back (file);
                continue;
            }

            // Exact: a preset of another instrument, or a misspelt name, is not ours.
            if (metadata.getProperty (ID::instrumentID).toString() != instrumentName)
                continue;

            result.library.appendChild (parsePatchMetadata (patch, file.getFullPathName()), nullptr);
        }
    }

    return result;
}

void MDL_Manager::installScan (ScanResult& result)
{
    library.removeAllChildren (nullptr);
    library.copyPropertiesAndChildrenFrom (result.library, nullptr);
    invalidPatches = std::move (result.invalid);
    legacyPatches = std::move (result.legacy);
    duplicatePatches = std::move (result.duplicates);

    // The preset files were just read: what they say stands over the cache.
    favouritesInCache.clear();
    writeToFile();
}

void MDL_Manager::rescanFromPatchFiles (kelvane::gui::AlertWithThread* alert, juce::Array<juce::File>& workList,
                                        std::function<bool (juce::File)>& legacyTest)
{
    auto result = std::make_shared<ScanResult> (scanFolders (alert, workList, legacyTest));
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        installScan (*result);
        return;
    }

    // Selections go on in the old library until the message thread swaps in the new one.
    juce::MessageManager::callAsync ([weak = self, result]
    {
        if (auto* manager = weak.get())
            manager->installScan (*result);
    });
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
    return findDuplicateIn (library, metadata);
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

bool MDL_Manager::isInsidePresetFolders (const juce::File& file) const
{
    if (directories == nullptr || ! file.getFileName().matchesWildcard (wildcard.isNotEmpty() ? wildcard : "*.xml", false))
        return false;

    for (const auto& folder : *directories)
        if (folder.getFullPathName().isNotEmpty() && file.isAChildOf (folder))
            return true;

    return false;
}

bool MDL_Manager::removeOne (const juce::String& path, bool notifyListeners, bool moveToTrash)
{
    auto node = findNode (path);

    if (! node.isValid() || ! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    if (moveToTrash)
    {
        // Only a preset of our folders may go: a crafted path never moves another file.
        if (! isInsidePresetFolders (file) || ! fileActions->moveToTrash (file))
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
    return removeOne (path, notifyListeners, moveToTrash);
}

void MDL_Manager::removePatchArray (juce::Array<juce::String> paths, bool notifyListeners, bool moveToTrash)
{
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();

    failedRemovals.clear();

    for (const auto& path : paths)
        removeOne (path, false, moveToTrash);

    if (notifyListeners)
    {
        // Listeners take this as "the library changed"; the node itself is normally gone.
        auto node = findNode (paths.isEmpty() ? juce::String() : paths.getLast());
        listeners.call ([&node] (Listener& l) { l.nodeRemoved (node); });
    }
}

void MDL_Manager::deleteCollection (juce::String collection)
{
    juce::Array<juce::String> paths;

    for (const auto& node : library)
        if (node.getProperty (ID::collectionID).toString() == collection)
            paths.add (node.getProperty (ID::pathID).toString());

    removePatchArray (paths, true, true);
}

//==============================================================================
bool MDL_Manager::writeToFile()
{
    takeOthersFavourites();
    auto copy = library.createCopy();

    for (auto node : copy)
        node.removeProperty (ID::selectedID, nullptr);

    if (! KV_GzipHandler::writeValueTreeToFile (copy, cacheFile))
        return false;

    rememberFavourites (copy);
    return true;
}

void MDL_Manager::takeOthersFavourites()
{
    if (favouritesInCache.empty() || ! cacheFile.existsAsFile())
        return;

    const auto cached = KV_GzipHandler::getValueTreeFromFile (cacheFile);

    if (! cached.hasType (ID::MetadataLibraryID))
        return;

    std::map<juce::String, juce::String> onDisk;

    for (const auto& node : cached)
        onDisk[node.getProperty (ID::pathID).toString()] = node.getProperty (ID::favID).toString();

    for (auto node : library)
    {
        const auto path = node.getProperty (ID::pathID).toString();
        const auto known = favouritesInCache.find (path);
        const auto written = onDisk.find (path);

        // Changed here since: this instance's value stands. Not known: new here.
        if (known == favouritesInCache.end() || written == onDisk.end()
            || node.getProperty (ID::favID).toString() != known->second)
            continue;

        if (written->second != known->second)
            node.setProperty (ID::favID, written->second, nullptr);
    }
}

void MDL_Manager::rememberFavourites (const juce::ValueTree& cached)
{
    favouritesInCache.clear();

    for (const auto& node : cached)
        favouritesInCache[node.getProperty (ID::pathID).toString()] = node.getProperty (ID::favID).toString();
}

bool MDL_Manager::populateVTFromFile()
{
    library.removeAllChildren (nullptr);
    favouritesInCache.clear();

    if (! cacheFile.existsAsFile())
        return false;

    const auto cached = KV_GzipHandler::getValueTreeFromFile (cacheFile);

    if (! cached.hasType (ID::MetadataLibraryID))
    {
        // Kept for a look, and out of the way: the library is only a cache of the
        // preset files, so it can be built again from them.
        CheckedXml::keepDamagedFile (cacheFile);
        return false;
    }

    library.copyPropertiesAndChildrenFrom (cached, nullptr);
    rememberFavourites (cached);

    for (int i = library.getNumChildren(); --i >= 0;)
    {
        auto node = library.getChild (i);
        const auto path = node.getProperty (ID::pathID).toString();

        // A cached node is never selected.
        node.removeProperty (ID::selectedID, nullptr);

        // Relative and "~" paths would resolve against wherever we run: not ours.
        const bool usable = juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~')
                         && juce::File (path).existsAsFile() && isInsidePresetFolders (juce::File (path));

        if (! usable)
        {
            library.removeChild (i, nullptr);
            ++staleCount;
        }
    }

    if (staleCount > 0)
    {
        writeToFile();
        staleCount = 0;
    }

    return true;
}

//==============================================================================
bool MDL_Manager::writeExportFile (juce::File file)
{
    juce::ValueTree collection (FileID);
    collection.setProperty (ID::nameID, file.getFileNameWithoutExtension(), nullptr);
    collection.setProperty (ID::instrumentID, instrumentName, nullptr);

    for (const auto& path : exportPaths)
        if (const auto xml = lumetra::PresetFile::readXml (juce::File (path)))
            collection.appendChild (juce::ValueTree::fromXml (*xml), nullptr);

    return KV_GzipHandler::writeValueTreeToFile (collection, file);
}

juce::File MDL_Manager::importTargetFor (const juce::File& folder, const juce::String& name)
{
    // The name comes from a file someone else made: it must stay one plain file name.
    if (name.isEmpty() || name == "." || name == ".." || ! validatePatchNameString (name)
        || name.getNumBytesAsUTF8() > maxImportNameBytes)
        return {};

    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c < 0x20 || *c == 0x7f)
            return {};

    // juce::File folds "./" and "../" and takes "~" as the home folder, so check where
    // the path really ends up.
    for (int number = 1; number <= maxImportNameNumber; ++number)
    {
        const auto target = folder.getChildFile ((number == 1 ? name : name + " (" + juce::String (number) + ")") + ".xml");

        if (target.getParentDirectory() != folder)
            return {};

        if (! target.exists())
            return target;
    }

    return {};
}

MDL_Manager::ErrorFlag MDL_Manager::importCollectionFile (kelvane::gui::AlertWithThread* alert, juce::File file,
                                                          int& imported, int& invalid, int& duplicates)
{
    const auto refuse = [alert] (ErrorFlag flag) {
        if (alert != nullptr)
            alert->signalThreadShouldExit();
        return flag;
    };

    const auto collection = KV_GzipHandler::getValueTreeFromFile (file);

    if (! collection.hasType (FileID))
        return refuse (unreadableFile);

    if (collection.getProperty (ID::instrumentID).toString() != instrumentName)
        return refuse (wrongInstrument);

    const auto& collectionName = collection.getProperty (ID::nameID);

    for (const auto& node : library)
        if (node.getProperty (ID::collectionID) == collectionName)
            return refuse (collectionExists);

    if (directories == nullptr || directories->size() < 2 || ! (*directories)[1].isDirectory())
        return refuse (noUserDirectory);

    const auto folder = (*directories)[1];
    const auto total = collection.getNumChildren();
    juce::ValueTree written ("written");

    for (int i = 0; i < total; ++i)
    {
        if (alert != nullptr)
        {
            if (alert->threadShouldExit())
                return noError;

            alert->setProgress ((double) (i + 1) / (double) total);
        }

        auto patch = collection.getChild (i);

        if (testForInvalidPatch (patch, juce::File()))
        {
            ++invalid;
            continue;
        }

        auto metadata = patch.getChildWithName (ID::metaDataID);

        if (findDuplicatePatch (metadata).isValid() || findDuplicateIn (written, metadata).isValid())
        {
            ++duplicates;
            continue;
        }

        const auto target = importTargetFor (folder, metadata.getProperty (ID::nameID).toString());

        if (target == juce::File())
        {
            ++invalid;
            continue;
        }

        if (! lumetra::PresetFile::writeTree (patch, target, {}))
        {
            juce::Logger::writeToLog ("Lumetra FM: imported preset not written: " + metadata.getProperty (ID::nameID).toString());
            ++invalid;
            continue;
        }

        written.appendChild (metadata.createCopy(), nullptr);
        ++imported;
    }

    return noError;
}

MDL_Manager::ImportReport MDL_Manager::describeImport (ErrorFlag result, int imported, int invalid, int duplicates,
                                                       const juce::ValueTree& fileTree, const juce::File& file)
{
    const juce::String collectionExistsTail =
        "\nTo avoid overwriting patches, please rename or remove the existing collection and try importing again.";

    switch (result)
    {
        case unreadableFile:
            return { "ERROR", "The imported file is corrupted and cannot be read." };
        case noUserDirectory:
            return { "ERROR", "Could not place the imported patches in User Directory.\n"
                              "Please add a valid User Directory location and re-attempt the import." };
        case wrongInstrument:
            if (fileTree.isValid())
                return { "ERROR", "The imported file belongs to a different instrument: "
                                      + fileTree.getProperty (ID::instrumentID).toString() };
            break;
        case collectionExists:
            if (fileTree.isValid())
                return { "ERROR", "A collection already exists with the name: "
                                      + fileTree.getProperty (ID::nameID).toString() + collectionExistsTail };
            if (file.hasFileExtension (".cpt2"))
                return { "ERROR", "A collection already exists with the name: " + file.getFileNameWithoutExtension()
                                      + collectionExistsTail };
            break;
        case noError:
            break;
    }

    ImportReport report;

    if (imported >= 1)
        report = { "SUCCESS", "Imported " + juce::String (imported) + (imported == 1 ? " patch.\n" : " patches.\n") };
    else
        report = { "WARNING", "No valid patches found.\n" };

    if (invalid > 0 || duplicates > 0)
        report.message << invalid << " invalid patches found.\n"
                       << duplicates << " duplicate patches found.\nInvalid and Duplicate patches have not been imported.";

    return report;
}

} // namespace kelvane::zbr
