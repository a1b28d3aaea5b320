#include "presets/MDL_Manager.h"

#include "presets/KV_GzipHandler.h"
#include "presets/PresetAdmission.h"
#include "presets/PresetFolderWalk.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// The library beside other instances of the program (a second plug-in in the
// host, the standalone) that share its cache and preset folders: their changes
// are taken in before a write, and presets they saved are listed.

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;

// The libraries alive in this process, each of one instance: only which exist,
// so that a write can be announced to those that read the same cache. Libraries
// are made and ended on whichever thread makes a store, hence the lock.
std::mutex& liveLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<MDL_Manager*>& live()
{
    static std::vector<MDL_Manager*> libraries;
    return libraries;
}
} // namespace

using namespace mdl;

void MDL_Manager::enterLiveLibraries (MDL_Manager* entry)
{
    const std::lock_guard<std::mutex> held (liveLock());
    live().push_back (entry);
}

void MDL_Manager::leaveLiveLibraries (MDL_Manager* entry)
{
    const std::lock_guard<std::mutex> held (liveLock());
    live().erase (std::remove (live().begin(), live().end(), entry), live().end());
}

void MDL_Manager::announceCacheWritten()
{
    std::vector<juce::WeakReference<MDL_Manager>> others;
    {
        const std::lock_guard<std::mutex> held (liveLock());
        for (auto* other : live())
            if (other != this && other->cacheFile == cacheFile)
                others.push_back (other->self);
    }

    // Later, so that the writer's own step (a save, a removal) ends first, and
    // each instance takes the change in through its own library only.
    for (auto& other : others)
        juce::MessageManager::callAsync ([other]
        {
            if (auto* reader = other.get())
                reader->listeners.call ([] (Listener& l) { l.cacheWrittenElsewhere(); });
        });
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

    if (added > 0)
        applyFactoryMarks();

    return added;
}

void MDL_Manager::rememberFavourites (const juce::ValueTree& cached, const FileIdentity& cache)
{
    favouritesInCache.clear();

    for (const auto& node : cached)
        favouritesInCache[node.getProperty (ID::pathID).toString()] = node.getProperty (ID::favID).toString();

    cacheStamp = cache;
    haveCacheStamp = true;
}

} // namespace kelvane::zbr
