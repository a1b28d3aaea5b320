#include "presets/PatchManager.h"

#include "engine/SimpleObjectController.h"
#include "presets/BrowserStateTree.h"
#include "presets/KV_GzipHandler.h"
#include "presets/PresetFile.h"

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <optional>

namespace kelvane::zbr
{

namespace
{
using ID = Identifiers;

/** The embedded resource of that original file name, found by an exact match. */
const char* findIcon (const juce::String& fileName, int& size)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (fileName == BinaryData::originalFilenames[i])
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

    size = 0;
    return nullptr;
}
} // namespace

PatchManager::PatchManager (juce::AudioProcessorValueTreeState& state, juce::File stateFile, juce::File factory)
    : browserStateFile (std::move (stateFile)),
      treeState (state),
      factoryFolder (std::move (factory))
{
    for (auto& word : assignedSlots)
        word.store (0);

    auto saved = BrowserStateTree::read (browserStateFile, getFactoryPatchDirectory(), getUserPatchDirectory());
    BrowserStateTree::followMovedFolders (saved, getFactoryPatchDirectory(), getUserPatchDirectory());
    directories = std::move (saved.directories);
    browserStateUnread = saved.unread;

    // Saving a preset needs somewhere to go, even on the first run; another
    // instance making it at the same moment is no failure.
    KV_DurableWriter::makeFolder (getUserPatchDirectory());

    browserState = std::make_shared<juce::ValueTree> (saved.state);

    // What writers killed in an earlier run left beside the settings goes; the
    // preset folders are swept as they are walked.
    KV_DurableWriter::removeStaleTemporaries (browserStateFile.getParentDirectory());
    KV_DurableWriter::removeStaleTemporaries (Paths::getMetadataLibraryFile().getParentDirectory());

    undoManager = treeState.undoManager;
    metadataLibrary = std::make_unique<MDL_Manager> (undoManager, Paths::getMetadataLibraryFile());
    setMdlWildCard();
    metadataLibrary->directories = &directories;
    metadataLibrary->factoryFolder = getFactoryPatchDirectory();
    // Beside the library's cache: the user's own, like the cache.
    metadataLibrary->factoryMarks.setFile (metadataLibrary->cacheFile.getSiblingFile ("factory_marks.kelvane"));
    metadataLibrary->factoryMarks.load();

    // A cache that cannot be decoded counts as missing: the presets are scanned again.
    // A cache that reads is still only a cache: a preset file it does not know (saved
    // by another instance, or when a cache write failed) is listed again.
    if (! metadataLibrary->cacheFile.existsAsFile() || ! metadataLibrary->populateVTFromFile())
        metadataLibrary->rescanFromPatchFiles (nullptr, scanWorkList, legacyPatchTest);
    else if (metadataLibrary->addUnlistedPresets (legacyPatchTest) > 0)
        metadataLibrary->writeToFile();

    metadataLibrary->addListener (this);
    libraryTree = metadataLibrary->library;
    initialiseListboxRowIcons();

    browserState->addListener (this);
    publishSlots();
}

PatchManager::~PatchManager()
{
    currentPatch.removeListener (&currentPatchWatcher);
    browserState->removeListener (this);
    metadataLibrary->removeListener (this);
    cancelPendingUpdate();
}

void PatchManager::handleAsyncUpdate()
{
    cancelPendingUpdate();
    listeners.call ([this] (Listener& l) { l.patchChanged (this); });
}

bool PatchManager::handlePatchLoad (juce::String path)
{
    if (path.isEmpty())
        return false;

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (! file.existsAsFile())
        return false;

    const auto xml = lumetra::PresetFile::readXml (file);

    if (xml == nullptr)
    {
        juce::Logger::writeToLog ("Lumetra FM: preset not loaded (too large, nested too deep or not XML): " + file.getFullPathName());
        return false;
    }

    // The root's name is not examined: the parameters and metadata are looked up by name.
    restoreState (juce::ValueTree::fromXml (*xml), path);
    audition.playAfterLoad();
    return true;
}

void PatchManager::restoreState (juce::ValueTree patch, juce::String path)
{
    // Every parameter of the preset changes at once: the host hears each changed one once, at the end.
    const SimpleParameterBatch batch (controller != nullptr ? controller->getHost() : nullptr, true);

    cancelPendingUpdate();
    listeners.call ([this] (Listener& l) { l.prePatchChange (this); });

    // The path is set first so that the listeners told by setCurrentPatch see the new one.
    currentPatchPath = path.isEmpty() ? juce::String() : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();

    if (undoManager == nullptr || ! undoManager->isPerformingUndoRedo())
    {
        restoreParameters (patch.getChildWithName (ID::paramDataID));
        setDataNodesFromPatchLoad (patch);
        setCurrentPatch (patch);
    }

    publishCurrentPatch();
}

void PatchManager::parseUserInputtedMetadata (juce::ValueTree& metadata)
{
    for (const auto& key : { ID::typesID, ID::timbresID })
    {
        juce::String list;

        for (int k = 0; k < 10; ++k)
        {
            const juce::Identifier tag (key.toString() + juce::String (k));
            const auto text = metadata.getProperty (tag).toString();

            if (text.isNotEmpty())
                list << text << ",";

            metadata.removeProperty (tag, nullptr);
        }

        metadata.setProperty (key, list, nullptr);
    }
}

bool PatchManager::savePatch (juce::ValueTree metadata, juce::String directory, bool overwrite)
{
    const auto name = metadata.getProperty (ID::nameID).toString();

    if (! MDL_Manager::isUsableFileName (name) || directory.isEmpty())
        return refuseName (name, juce::File::isAbsolutePath (directory) ? juce::File (directory) : juce::File());

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (directory);
    const auto named = folder.getChildFile (name + ".xml");

    if (overwrite)
        return ! refuseFactoryPreset (named) && writePatchFile (metadata, named, true);

    // Never over a file that is there: another preset's, whatever its collection, or
    // the current one's. A name taken between the look and the write (another
    // instance saving) sends the preset on to the next free one, whatever the timing.
    // The preset takes the name of its file ("Same (2)" in "Same (2).xml"), one that
    // no listed preset of its collection has, so the next rescan lists it too.
    FreeFileNames names (folder, MDL_Manager::maxImportNameNumber);
    const auto collection = collectionOf (metadata);
    const std::function<bool (const juce::String&)> taken = [this, collection] (const juce::String& candidate)
    { return metadataLibrary->listsPreset (candidate, collection); };
    const auto target = MDL_Manager::importTargetFor (names, name, taken);

    if (target == juce::File())
    {
        lastSaveTarget = named;
        lastSaveError = "no free file name";
        lastSaveErrno = EEXIST;
        juce::Logger::writeToLog ("Lumetra FM: preset not saved, no free file name beside " + named.getFullPathName());
        return false;
    }

    return writePatchFile (metadata, target, false, [&] { return MDL_Manager::importTargetFor (names, name, taken); });
}

bool PatchManager::savePatchInPlace (juce::ValueTree metadata, juce::String path)
{
    if (const auto name = metadata.getProperty (ID::nameID).toString(); ! MDL_Manager::isUsableFileName (name) || ! juce::File::isAbsolutePath (path))
        return refuseName (name, juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());

    return ! refuseFactoryPreset (juce::File (path)) && writePatchFile (metadata, juce::File (path), true);
}

bool PatchManager::refuseFactoryPreset (const juce::File& target)
{
    if (! target.existsAsFile() || ! metadataLibrary->isFactoryPreset (target))
        return false;

    lastSaveTarget = target;
    lastSaveError = "factory presets are not replaced";
    lastSaveErrno = EACCES;
    return true;
}

bool PatchManager::refuseName (const juce::String& name, const juce::File& where)
{
    // What the last save reports is this refusal, not an earlier save's target.
    lastSaveTarget = where;
    lastSaveError = "\"" + name + "\" cannot be a file name";
    lastSaveErrno = EINVAL;
    return false;
}

bool PatchManager::keepOldVersion (const juce::File& file)
{
    if (metadataLibrary->getFileActions().copyToTrash (file))
        return true;

    // No trash here (another file system, none at all): the copy stays beside the
    // file, where no scan lists it.
    const auto backup = file.getSiblingFile (file.getFileName() + ".bak");

    if (KV_DurableWriter::copy (file, backup).ok())
    {
        juce::Logger::writeToLog ("Lumetra FM: the trash took no copy of " + file.getFullPathName() + "; the old version is kept as "
                                  + backup.getFileName());
        return true;
    }

    return false;
}

juce::String PatchManager::collectionOf (const juce::ValueTree& metadata)
{
    const auto collection = metadata.getProperty (ID::collectionID).toString();
    return collection.isNotEmpty() ? collection : defaultCollection;
}

bool PatchManager::writePatchFile (juce::ValueTree metadata, juce::File target, bool overwrite,
                                   const std::function<juce::File()>& nextFreeTarget)
{
    const auto previousPath = currentPatchPath;
    lastSaveTarget = target;
    lastSaveError = {};
    lastSaveErrno = 0;

    auto patch = createPatchTemplate();
    auto folded = metadata.createCopy();
    parseUserInputtedMetadata (folded);
    auto patchMetadata = patch.getChildWithName (ID::metaDataID);

    for (int i = 0; i < folded.getNumProperties(); ++i)
    {
        const auto key = folded.getPropertyName (i);
        const auto text = folded.getProperty (key).toString();

        if (key != ID::pathID && text.isNotEmpty())
            patchMetadata.setProperty (key, text, nullptr);
    }

    // A preset without a collection would be listed as invalid at the next rescan.
    patchMetadata.setProperty (ID::collectionID, collectionOf (metadata), nullptr);

    if (! overwrite)
        patchMetadata.removeProperty (ID::alphaID, nullptr);

    patch.getChildWithName (ID::paramDataID).copyPropertiesAndChildrenFrom (getParameterDataFromTreeState(), nullptr);
    getDataNodesForPatchSave (patch, metadata);

    // Another instance making the folder at the same moment is no failure.
    KV_DurableWriter::makeFolder (target.getParentDirectory());

    // The new file is whole on disk before the old one is touched; the old one is
    // kept (trash, or beside it) before the rename replaces it, so at no moment is
    // there no preset at the target.
    const auto mode = overwrite ? KV_DurableWriter::Mode::replace : KV_DurableWriter::Mode::keepExisting;
    const auto stageAt = [&] (std::optional<KV_DurableWriter::Staged>& staged)
    {
        // A new file's preset carries the file's name: "Same (2)" in "Same (2).xml".
        if (! overwrite)
            patchMetadata.setProperty (ID::nameID, MDL_Manager::presetNameOf (target), nullptr);

        const auto text = lumetra::PresetFile::toText (patch);
        staged.reset();
        staged.emplace (KV_DurableWriter::stage (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), mode));
        return staged->result();
    };

    std::optional<KV_DurableWriter::Staged> staged;
    auto placed = stageAt (staged);

    if (placed.ok())
    {
        if (overwrite && target.existsAsFile() && ! keepOldVersion (target))
        {
            staged->discard();
            placed.error = EACCES;
            placed.step = "keep the old version";
            lastSaveError = "its old version could not be kept in the trash or beside it";
        }
        else
        {
            placed = staged->commit (mode);
        }

        // Another writer took the free name since it was found: the preset goes to
        // the next free one, under that name.
        while (! overwrite && nextFreeTarget != nullptr && ! placed.ok() && placed.error == EEXIST)
        {
            const auto next = nextFreeTarget();

            if (next == juce::File())
                break;

            target = next;
            lastSaveTarget = target;

            if (placed = stageAt (staged); placed.ok())
                placed = staged->commit (KV_DurableWriter::Mode::keepExisting);
        }
    }

    const auto targetPath = target.getFullPathName();

    // The same file as the file system sees it: letter case counts on Linux.
    const bool toCurrentFile = previousPath.isNotEmpty() && juce::File (previousPath) == target;

    if (! placed.ok())
    {
        lastSaveErrno = placed.error;

        if (lastSaveError.isEmpty())
            lastSaveError = placed.reason();

        juce::Logger::writeToLog ("Lumetra FM: preset not saved: " + targetPath + " (" + lastSaveError + ")");
        return false;
    }

    // One node per path: whatever still names the file (the current preset's entry,
    // the one it replaced, one the save-as chooser picked) goes before the new one.
    while (metadataLibrary->findNode (targetPath).isValid())
        if (! metadataLibrary->removePatch (targetPath, false, false))
            break;

    // Listeners told by setCurrentPatch see the path of the file just written.
    currentPatchPath = targetPath;
    setCurrentPatch (patch);
    auto added = target;
    metadataLibrary->scanAndAddPatch (added);

    if (toCurrentFile)
    {
        cancelPendingUpdate();
        listeners.call ([this] (Listener& l) { l.patchOverwritten (this); });
    }
    else
    {
        currentPatchPath = targetPath;
    }

    publishCurrentPatch();
    return true;
}

juce::ValueTree PatchManager::getParameterDataFromTreeState()
{
    return treeState.copyState();
}

void PatchManager::restoreParameters (juce::ValueTree parameterData)
{
    if (undoManager != nullptr && undoManager->isPerformingUndoRedo())
        return;

    for (const auto& child : parameterData)
        setParameter (child.getProperty ("id").toString(), (float) child.getProperty ("value"));
}

void PatchManager::setParameter (juce::String id, float value)
{
    if (treeState.getParameter (id) == nullptr)
        return;

    auto bound = treeState.getParameterAsValue (id);

    if ((float) bound.getValue() == value)
        bound.getValueSource().sendChangeMessage (true);
    else
        bound = value;
}

void PatchManager::appendStateInformation (juce::ValueTree& state)
{
    // The message thread changes the current preset: elsewhere only its published copy is read.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const auto metadata = currentPatch.getChildWithName (ID::metaDataID);

        if (metadata.isValid())
        {
            auto copy = metadata.createCopy();
            copy.setProperty (ID::pathID, currentPatchPath, nullptr);
            state.appendChild (copy, nullptr);
        }
    }
    else
    {
        juce::ValueTree copy;
        {
            const juce::ScopedLock lock (publishedLock);
            copy = publishedMetadata.createCopy();
        }

        if (copy.isValid())
            state.appendChild (copy, nullptr);
    }

    state.appendChild (getParameterDataFromTreeState(), nullptr);
}

void PatchManager::restoreStateInformation (juce::ValueTree& state)
{
    const auto path = state.getChildWithName (ID::metaDataID).getProperty (ID::pathID).toString();

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
    {
        metadataLibrary->selectPatch (path, false);
        restoreState (state, path);
    }
    else
    {
        restoreState (state, {});
    }
}

void PatchManager::loadProgramChangeSlot (int program)
{
    const auto slot = browserState->getChildWithName (ID::programChangeID).getChild (program);

    if (! slot.isValid() || slot.getProperty (ID::assignedPatchID).toString() == "Empty")
        return;

    const auto path = slot.getProperty (ID::pathID).toString();

    if (path.isEmpty() || path == currentPatchPath)
        return;

    // Nothing loads for a preset the library does not list; that is said once a slot and path.
    if (! metadataLibrary->findNode (path).isValid() && missingSlotsSaid.insert (juce::String (program) + "\n" + path).second)
        juce::Logger::writeToLog ("Lumetra FM: program change " + juce::String (program) + ": slot " + juce::String (program + 1)
                                  + " names " + path + ", which "
                                  + (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile() ? "is not in the preset library"
                                                                                                           : "does not exist")
                                  + "; nothing is loaded");

    metadataLibrary->selectPatch (path, true);
}

lumetra::PresetFile::Rewrite PatchManager::rewritePatchMetadata (const juce::String& path,
                                                                 const std::function<void (juce::ValueTree)>& edit)
{
    using Rewrite = lumetra::PresetFile::Rewrite;

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || edit == nullptr)
        return Rewrite::unreadable;

    const juce::File file (path);
    const auto xml = lumetra::PresetFile::readXml (file);
    if (xml == nullptr)
        return Rewrite::unreadable;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return Rewrite::unreadable;

    auto node = metadataLibrary->findNode (path);
    lastRewriteTarget = file;

    if (metadataLibrary->isFactoryPreset (file))
    {
        // The factory file stays as it is: only its marks change, on the user's side.
        const auto fileMetadata = tree.getChildWithName (ID::metaDataID);
        const auto before = node.isValid() ? node.createCopy() : fileMetadata.createCopy();
        auto edited = before.createCopy();
        edit (edited);

        for (const auto* side : std::initializer_list<const juce::ValueTree*> { &before, &edited })
            for (int i = 0; i < side->getNumProperties(); ++i)
                if (const auto key = side->getPropertyName (i);
                    key != ID::favID && key != ID::alphaID && before[key].toString() != edited[key].toString())
                    return Rewrite::readOnly;

        lastRewriteTarget = metadataLibrary->factoryMarks.getFile();

        if (! metadataLibrary->factoryMarks.set (metadataLibrary->factoryRelativePath (file), fileMetadata, edited))
            return Rewrite::notWritten;
    }
    else
    {
        edit (tree.getChildWithName (ID::metaDataID));

        // The file is rewritten in place: the old version is not worth a trash entry.
        if (! lumetra::PresetFile::writeTree (tree, file, KV_DurableWriter::Mode::replace))
            return Rewrite::notWritten;
    }

    if (node.isValid())
        edit (node);

    if (path == currentPatchPath)
        edit (currentPatch.getChildWithName (ID::metaDataID));

    metadataLibrary->writeToFile();
    return Rewrite::written;
}

void PatchManager::loadDefaultPatch()
{
    const auto node = libraryTree.getChildWithProperty (ID::alphaID, 1);
    metadataLibrary->selectPatch (node.getProperty (ID::pathID).toString(), true);
}

juce::File PatchManager::getFactoryPatchDirectory()
{
    return factoryFolder;
}

juce::File PatchManager::getUserPatchDirectory()
{
    return Paths::getUserPresetsFolder();
}

juce::String PatchManager::getPathToInitPatch()
{
    return getFactoryPatchDirectory().getFullPathName() + "/Init.xml";
}

std::shared_ptr<juce::ValueTree>& PatchManager::getPerUserState()
{
    // The default places are marked as such, so that they follow the next start's defaults.
    auto list = BrowserStateTree::makeDirectoryList (directories, getFactoryPatchDirectory(), getUserPatchDirectory());
    BrowserStateTree::markDefaultSaveFolder (*browserState, getUserPatchDirectory());
    browserState->removeChild (browserState->getChildWithName (ID::GlobalDirectoryListStateID), nullptr);
    browserState->appendChild (list, nullptr);
    return browserState;
}

void PatchManager::setMdlWildCard()
{
    metadataLibrary->wildcard = "*.xml";
}

juce::Image PatchManager::renderListboxRowIcon (const juce::String& fileName, int side)
{
    juce::Image image (juce::Image::ARGB, side, side, true);
    int size = 0;
    const auto* data = findIcon (fileName, size);

    if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        const auto inset = (int) ((double) side * 0.25);
        drawable->drawWithin (g, image.getBounds().reduced (inset).toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
}

void PatchManager::initialiseListboxRowIcons()
{
    static constexpr struct { const char* file; int side; } icons[] = {
        { "heart-filled.svg", 50 },
        { "heart-outline.svg", 50 },
        { "alpha.svg", 50 },
        { "menu-dots.svg", 50 },
        { "menu-dots.svg", 75 },
    };

    for (size_t i = 0; i < rowIcons.size(); ++i)
        rowIcons[i] = renderListboxRowIcon (icons[i].file, icons[i].side);
}

void PatchManager::nodeSelected (juce::ValueTree& node)
{
    handlePatchLoad (node.getProperty (ID::pathID).toString());
}

//==============================================================================
void PatchManager::setCurrentPatch (juce::ValueTree patch)
{
    if (! currentPatch.isValid())
    {
        currentPatch = createPatchTemplate();
        currentPatch.addListener (&currentPatchWatcher);
    }

    // Published once whole, not after each of the pieces the copy changes.
    currentPatchWatcher.held = true;
    currentPatch.copyPropertiesAndChildrenFrom (patch, undoManager);
    currentPatchWatcher.held = false;
    publishCurrentPatch();

    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void PatchManager::publishCurrentPatch()
{
    juce::ValueTree copy;
    const auto metadata = currentPatch.getChildWithName (ID::metaDataID);

    if (metadata.isValid())
    {
        copy = metadata.createCopy();
        copy.setProperty (ID::pathID, currentPatchPath, nullptr);
    }

    const juce::ScopedLock lock (publishedLock);
    std::swap (publishedMetadata, copy);
}

void PatchManager::setCurrentPatchName (const juce::String& name)
{
    auto metadata = currentPatch.getChildWithName (ID::metaDataID);

    if (metadata.isValid())
        metadata.setProperty (ID::nameID, name, nullptr);
}

juce::ValueTree PatchManager::createTemplateMetadata()
{
    juce::ValueTree metadata (ID::metaDataID);

    for (const auto& key : { ID::nameID, ID::authorID, ID::collectionID, ID::notesID, ID::categoryID, ID::typesID, ID::timbresID })
        metadata.setProperty (key, juce::String(), nullptr);

    metadata.setProperty (ID::favID, "0", nullptr);
    metadata.setProperty (ID::instrumentID, "Lumetra FM", nullptr);
    return metadata;
}

juce::ValueTree PatchManager::createPatchTemplate()
{
    juce::ValueTree patch ("patch");
    patch.appendChild (createTemplateMetadata(), nullptr);
    patch.appendChild (juce::ValueTree (ID::paramDataID), nullptr);
    return patch;
}

} // namespace kelvane::zbr
