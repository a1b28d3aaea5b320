#include "presets/MDL_Manager.h"

#include "presets/PresetFile.h"

#include "engine/KV_DurableWriter.h"
#include "guikit/AlertWithThread.h"
#include "presets/CheckedXml.h"
#include "presets/KV_GzipHandler.h"

#include <cstdlib>
#include <set>
#include <utility>

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;

const juce::String instrumentName { "Lumetra FM" };

/** A preset's "name" and "collection", which together tell presets apart. */
using PresetKey = std::pair<juce::String, juce::String>;

PresetKey keyOf (const juce::ValueTree& metadata)
{
    return { metadata.getProperty (ID::nameID).toString(), metadata.getProperty (ID::collectionID).toString() };
}

/** The preset tree in a file: its root must be "patch" with a "metadata" child.
    isXml says whether the file read as XML at all. */
juce::ValueTree readPresetTree (const juce::File& file, bool& isXml)
{
    const auto xml = lumetra::PresetFile::readXml (file);
    isXml = xml != nullptr;

    if (xml == nullptr || ! xml->hasTagName ("patch"))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.getChildWithName (ID::metaDataID).isValid() ? tree : juce::ValueTree();
}

juce::ValueTree readPresetTree (const juce::File& file)
{
    bool isXml = false;
    return readPresetTree (file, isXml);
}

/** What a scan makes of one preset file. */
enum class Admission
{
    legacy,    ///< the legacy test took it
    invalid,   ///< not XML at all, or a preset tree that fails the validity tests
    ignored,   ///< XML that is no preset tree, or a preset of another instrument
    duplicate, ///< a preset of a "name" and "collection" already taken
    admitted   ///< a preset for the library; patch holds its tree
};

/** The checks every file of the preset folders passes before it is listed, in
    this order, whoever lists it (a rescan, or the files the cache does not know). */
Admission admit (const juce::File& file, const std::function<bool (juce::File)>& legacyTest, const std::set<PresetKey>& taken,
                 juce::ValueTree& patch)
{
    if (legacyTest && legacyTest (file))
        return Admission::legacy;

    bool isXml = false;
    patch = readPresetTree (file, isXml);

    // A file that is not XML at all is named with the invalid ones, not passed over in silence.
    if (! isXml)
        return Admission::invalid;

    if (! patch.isValid())
        return Admission::ignored;

    if (MDL_Manager::testForInvalidPatch (patch, file))
        return Admission::invalid;

    const auto metadata = patch.getChildWithName (ID::metaDataID);

    if (taken.count (keyOf (metadata)) > 0)
        return Admission::duplicate;

    // Exact: a preset of another instrument, or a misspelt name, is not ours.
    if (metadata.getProperty (ID::instrumentID).toString() != instrumentName)
        return Admission::ignored;

    return Admission::admitted;
}

/** The "name" and "collection" of every node. */
std::set<PresetKey> keysOf (const juce::ValueTree& library)
{
    std::set<PresetKey> keys;

    for (const auto& node : library)
        keys.insert (keyOf (node));

    return keys;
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

        // Leftovers of killed writers go as the folders are walked: at every start.
        KV_DurableWriter::removeStaleTemporaries (folder);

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

    // The presets taken so far: each file is one look-up, however many came before it.
    std::set<PresetKey> taken;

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

            juce::ValueTree patch;

            switch (admit (file, legacyTest, taken, patch))
            {
                case Admission::legacy: result.legacy.push_back (file); break;
                case Admission::invalid: result.invalid.push_back (file); break;
                case Admission::duplicate: result.duplicates.push_back (file); break;
                case Admission::ignored: break;
                case Admission::admitted:
                    taken.insert (keyOf (patch.getChildWithName (ID::metaDataID)));
                    result.library.appendChild (parsePatchMetadata (patch, file.getFullPathName()), nullptr);
                    break;
            }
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

    // The preset files were just read: what they say stands over the cache as it is
    // now (a write by another instance after this look is still taken in).
    favouritesInCache.clear();
    cacheStamp = FileIdentity::ofPath (cacheFile);
    haveCacheStamp = true;
    writeToFile();
}

void MDL_Manager::rescanFromPatchFiles (kelvane::gui::AlertWithThread* alert, juce::Array<juce::File>& workList,
                                        std::function<bool (juce::File)>& legacyTest)
{
    auto result = std::make_shared<ScanResult> (scanFolders (alert, workList, legacyTest));
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // A thread that holds the message thread still (a plug-in host's thread building
    // the processor) installs it as the message thread would: the store that asked
    // selects its default preset from it before the constructor returns.
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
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
    if (name.isEmpty() || name == "." || name == ".." || name.getNumBytesAsUTF8() > FreeFileNames::maxNameBytes
        || ! validatePatchNameString (name))
        return false;

    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c < 0x20 || *c == 0x7f)
            return false;

    return true;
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

//==============================================================================
bool MDL_Manager::writeToFile()
{
    // A cache this run could not read is not written over.
    if (cacheUnreadable)
        return false;

    takeChangesFromOtherInstances();
    auto copy = library.createCopy();

    for (auto node : copy)
        node.removeProperty (ID::selectedID, nullptr);

    FileIdentity written;

    if (! KV_GzipHandler::writeValueTreeToFile (copy, cacheFile, written, KV_GzipHandler::libraryLimits()))
        return false;

    rememberFavourites (copy, written);
    return true;
}

bool MDL_Manager::isUsablePath (const juce::String& path) const
{
    // Relative and "~" paths would resolve against wherever we run: not ours.
    return juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~') && juce::File (path).existsAsFile()
        && isInsidePresetFolders (juce::File (path));
}

bool MDL_Manager::takeChangesFromOtherInstances()
{
    // Without a cache read or written here, nothing tells another's changes from ours.
    if (! haveCacheStamp || FileIdentity::ofPath (cacheFile) == cacheStamp)
        return false;

    KV_GzipHandler::ReadFailure failure;
    FileIdentity read;
    int error = 0;
    const auto cached = KV_GzipHandler::getValueTreeFromFile (cacheFile, failure, read, error, KV_GzipHandler::libraryLimits());

    if (! cached.hasType (ID::MetadataLibraryID))
        return false;

    bool changed = false;
    std::set<juce::String> listedThere;

    // The library by path (the first node of a path, as findNode gives it) and by
    // "name" and "collection": one look-up per cached node, however many there are.
    std::map<juce::String, juce::ValueTree> ours;
    std::set<PresetKey> taken = keysOf (library);

    for (const auto& node : library)
        ours.emplace (node.getProperty (ID::pathID).toString(), node);

    for (const auto& node : cached)
    {
        const auto path = node.getProperty (ID::pathID).toString();
        listedThere.insert (path);
        const auto known = favouritesInCache.find (path);
        const auto mine = ours.find (path);

        if (known == favouritesInCache.end())
        {
            // Added there since: a preset saved (or imported) by the other instance.
            if (mine == ours.end() && isUsablePath (path) && taken.count (keyOf (node)) == 0)
            {
                auto copy = node.createCopy();
                copy.removeProperty (ID::selectedID, nullptr);
                library.appendChild (copy, nullptr);
                ours.emplace (path, copy);
                taken.insert (keyOf (copy));
                changed = true;
            }

            continue;
        }

        // A mark this instance has not changed since is the other's to set.
        const auto theirs = node.getProperty (ID::favID).toString();

        if (mine != ours.end() && mine->second.getProperty (ID::favID).toString() == known->second && theirs != known->second)
        {
            mine->second.setProperty (ID::favID, theirs, nullptr);
            changed = true;
        }
    }

    // Listed at the last sync, dropped there since, and its file gone: removed by the other.
    for (const auto& [path, favourite] : favouritesInCache)
    {
        if (listedThere.count (path) > 0 || juce::File (path).existsAsFile())
            continue;

        if (const auto mine = ours.find (path); mine != ours.end())
        {
            library.removeChild (mine->second, nullptr);
            ours.erase (mine);
            changed = true;
        }
    }

    rememberFavourites (cached, read);
    return changed;
}

int MDL_Manager::addUnlistedPresets (const std::function<bool (juce::File)>& legacyTest)
{
    if (directories == nullptr)
        return 0;

    std::set<juce::String> listed;
    std::set<PresetKey> taken = keysOf (library);

    for (const auto& node : library)
        listed.insert (node.getProperty (ID::pathID).toString());

    PresetFolderWalk walk (*directories, wildcard);
    int added = 0;

    for (const auto& folder : *directories)
    {
        if (! isScannable (folder))
            continue;

        for (const auto& file : walk.filesIn (folder))
        {
            const auto path = file.getFullPathName();
            juce::ValueTree patch;

            if (listed.count (path) > 0 || admit (file, legacyTest, taken, patch) != Admission::admitted)
                continue;

            taken.insert (keyOf (patch.getChildWithName (ID::metaDataID)));
            library.appendChild (parsePatchMetadata (patch, path), nullptr);
            listed.insert (path);
            ++added;
        }
    }

    return added;
}

MDL_Manager::ImportReport MDL_Manager::describeCacheNotWritten() const
{
    return { "ERROR", "The patch library file could not be written:\n" + cacheFile.getFullPathName()
                          + "\nThe patches are listed again at the next start." };
}

bool MDL_Manager::storeAndReload()
{
    if (writeToFile())
    {
        const auto kept = library.createCopy();

        // The file just written should read back; if it did not, the library stays.
        if (populateVTFromFile())
            return true;

        library.copyPropertiesAndChildrenFrom (kept, nullptr);
        return false;
    }

    // Not read back from an old (or no) cache: that would lose what just changed.
    for (int i = library.getNumChildren(); --i >= 0;)
        if (! isUsablePath (library.getChild (i).getProperty (ID::pathID).toString()))
            library.removeChild (i, nullptr);

    return false;
}

void MDL_Manager::rememberFavourites (const juce::ValueTree& cached, const FileIdentity& cache)
{
    favouritesInCache.clear();

    for (const auto& node : cached)
        favouritesInCache[node.getProperty (ID::pathID).toString()] = node.getProperty (ID::favID).toString();

    cacheStamp = cache;
    haveCacheStamp = true;
}

bool MDL_Manager::populateVTFromFile()
{
    library.removeAllChildren (nullptr);
    favouritesInCache.clear();

    if (! cacheFile.existsAsFile())
        return false;

    KV_GzipHandler::ReadFailure failure;
    FileIdentity read;
    int error = 0;
    const auto cached = KV_GzipHandler::getValueTreeFromFile (cacheFile, failure, read, error, KV_GzipHandler::libraryLimits());
    cacheUnreadable = failure == KV_GzipHandler::ReadFailure::unreadable;

    if (cacheUnreadable)
    {
        CheckedXml::reportUnreadable (cacheFile, error, "the presets are scanned again");
        return false;
    }

    if (! cached.hasType (ID::MetadataLibraryID))
    {
        // Kept for a look, and out of the way: the library is only a cache of the
        // preset files, so it can be built again from them. A whole cache that met a
        // memory limit is no damage: it stays, and the rescan rewrites it.
        if (cached.isValid() || KV_GzipHandler::isFileAtFault (failure))
            CheckedXml::keepDamagedFile (cacheFile, cached.isValid() ? juce::String ("is damaged")
                                                                     : KV_GzipHandler::describe (failure, KV_GzipHandler::libraryLimits()));
        else
            juce::Logger::writeToLog ("Lumetra FM: " + cacheFile.getFullPathName() + " " + KV_GzipHandler::describe (failure, KV_GzipHandler::libraryLimits())
                                      + "; the presets are scanned again");

        return false;
    }

    library.copyPropertiesAndChildrenFrom (cached, nullptr);
    rememberFavourites (cached, read);

    for (int i = library.getNumChildren(); --i >= 0;)
    {
        auto node = library.getChild (i);
        const auto path = node.getProperty (ID::pathID).toString();

        // A cached node is never selected.
        node.removeProperty (ID::selectedID, nullptr);

        if (! isUsablePath (path))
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
    FreeFileNames names (folder, maxImportNameNumber);
    return importTargetFor (names, name);
}

juce::File MDL_Manager::importTargetFor (FreeFileNames& names, const juce::String& name)
{
    // The name comes from a file someone else made: it must stay one plain file name
    // (names.next asks isUsableFileName).
    return names.next (name);
}

MDL_Manager::ErrorFlag MDL_Manager::importCollectionFile (kelvane::gui::AlertWithThread* alert, juce::File file,
                                                          int& imported, int& invalid, int& duplicates)
{
    const auto refuse = [alert] (ErrorFlag flag) {
        if (alert != nullptr)
            alert->signalThreadShouldExit();
        return flag;
    };

    failedWrites.clear();
    KV_GzipHandler::ReadFailure failure;
    const auto collection = KV_GzipHandler::getValueTreeFromFile (file, failure);

    if (! collection.hasType (FileID))
    {
        juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + " is not imported: it "
                                  + (collection.isValid() ? juce::String ("is no collection") : KV_GzipHandler::describe (failure)));
        return refuse (unreadableFile);
    }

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

    // The presets seen so far, the library's and this file's own, by name and
    // collection: each preset is one look-up, however many came before it.
    std::set<PresetKey> seen;

    for (const auto& node : library)
        seen.insert (keyOf (node));

    FreeFileNames names (folder, maxImportNameNumber);
    int withoutName = 0;
    juce::String firstWithoutName;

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

        if (seen.count (keyOf (metadata)) > 0)
        {
            ++duplicates;
            continue;
        }

        const auto name = metadata.getProperty (ID::nameID).toString();
        auto target = importTargetFor (names, name);

        if (target == juce::File())
        {
            // A name that fits no file counts as invalid; so does one whose numbers are all taken.
            if (names.ranOutOfNumbers() && withoutName++ == 0)
                firstWithoutName = name;

            ++invalid;
            continue;
        }

        // Never over a file that appeared since the name was found free: another
        // writer took it, and the preset goes on to the next free name, as a save does.
        auto written = lumetra::PresetFile::writeTree (patch, target, KV_DurableWriter::Mode::keepExisting);

        while (! written.ok() && written.error == EEXIST)
        {
            const auto next = importTargetFor (names, name);

            if (next == juce::File())
                break;

            target = next;
            written = lumetra::PresetFile::writeTree (patch, target, KV_DurableWriter::Mode::keepExisting);
        }

        if (! written.ok())
        {
            failedWrites.push_back (target);
            ++invalid;
            continue;
        }

        seen.insert (keyOf (metadata));
        ++imported;
    }

    if (withoutName > 0)
        juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + ": " + juce::String (withoutName)
                                  + " presets not imported: every file name up to \"" + firstWithoutName + " ("
                                  + juce::String (maxImportNameNumber) + ").xml\" is taken");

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
