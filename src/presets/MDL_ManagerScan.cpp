#include "presets/MDL_Manager.h"

#include "guikit/AlertWithThread.h"
#include "presets/CheckedXml.h"
#include "presets/KV_GzipHandler.h"
#include "presets/PresetAdmission.h"
#include "presets/PresetFolderWalk.h"

#include <set>

// The library's scan of the preset folders and its cache on disk.

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;
} // namespace

using namespace mdl;

struct MDL_Manager::ScanResult
{
    juce::ValueTree library { ID::MetadataLibraryID };
    std::vector<juce::File> invalid, legacy, duplicates;
};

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
    applyFactoryMarks();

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
    announceCacheWritten();
    return true;
}

bool MDL_Manager::isUsablePath (const juce::String& path) const
{
    // Relative and "~" paths would resolve against wherever we run: not ours.
    return juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~') && juce::File (path).existsAsFile()
        && isInsidePresetFolders (juce::File (path));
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

    // Marks set by another instance since this cache was written.
    applyFactoryMarks();

    if (staleCount > 0)
    {
        writeToFile();
        staleCount = 0;
    }

    return true;
}

} // namespace kelvane::zbr
