#include "browser/frame/PatchBrowser.h"

#include "browser/frame/BottomBar.h"
#include "browser/frame/CollectionRename.h"
#include "browser/frame/MetadataDisplay.h"
#include "browser/library/PatchLibrary.h"
#include "browser/save/SaveMenu.h"

// The frame's edits of stored presets: favourite and rank flags, renaming a
// preset file and renaming a collection across its files.

namespace kelvane::zbr
{

void PatchBrowser::editPatchAtRuntime (juce::ValueTree node, std::function<void (juce::ValueTree)> edit)
{
    rewritePatch (node, edit);
}

bool PatchBrowser::rewritePatch (const juce::ValueTree& node, const std::function<void (juce::ValueTree)>& edit)
{
    const auto path = node[Identifiers::pathID].toString();
    if (path.isEmpty() || edit == nullptr)
        return false;

    // The edits below reach the lists' listeners, which must not start another rewrite.
    const juce::ScopedValueSetter<bool> busy (rewritingPatch, true);

    if (const auto outcome = patchManager.rewritePatchMetadata (path, edit); outcome != PresetRewrite::written)
    {
        // A file that is gone or damaged was never going to be written: say which it
        // was, and which file (a factory preset's marks have a file of their own).
        if (alertManager)
            alertManager->createAndShowAlertWithButtons (
                "ERROR",
                (outcome == PresetRewrite::unreadable                 ? "The patch file could not be read:\n"
                 : outcome == PresetRewrite::readOnly                 ? "The factory patch file is kept as it is:\n"
                 : patchManager.lastRewriteTarget != juce::File (path) ? "The marks of factory patches could not be written:\n"
                                                                      : "The patch file could not be written:\n")
                    + (outcome == PresetRewrite::notWritten ? patchManager.lastRewriteTarget : juce::File (path)).getFullPathName(),
                nullptr, { "Close" });
        return false;
    }

    for (auto* results : { &patchLibrary.collectionFilter, &patchLibrary.categoryFilter, &patchLibrary.typeFilter,
                           &patchLibrary.timbreFilter })
        if (auto child = results->getChildWithProperty (Identifiers::pathID, path); child.isValid())
            edit (child);

    // The dialogue's copy only when it holds this preset: a later save would
    // otherwise write this preset's flag into another.
    if (saveMenu.workingTree[Identifiers::pathID].toString() == path)
        edit (saveMenu.workingTree);

    if (auto item = patchLibrary.patchList.itemTree.getChildWithProperty (Identifiers::pathID, path); item.isValid())
        edit (item);

    return true;
}

void PatchBrowser::restoreRow (juce::ValueTree node, const juce::Identifier& property)
{
    const juce::ScopedValueSetter<bool> busy (rewritingPatch, true);
    const auto stored = mdlManager != nullptr ? mdlManager->findNode (node[Identifiers::pathID].toString())
                                              : juce::ValueTree();

    if (property == Identifiers::favID)
        node.setProperty (Identifiers::favID, (bool) stored[Identifiers::favID], nullptr);
    else if (stored.hasProperty (property))
        node.setProperty (property, stored[property], nullptr);
    else
        node.removeProperty (property, nullptr);
}

void PatchBrowser::setPatchFavState (bool favourite, juce::ValueTree node)
{
    if (rewritingPatch)
        return;

    if (! rewritePatch (node, [favourite] (juce::ValueTree metadata)
                        { metadata.setProperty (Identifiers::favID, favourite, nullptr); }))
        restoreRow (node, Identifiers::favID);
}

void PatchBrowser::setPatchAlphaState (int rank, juce::ValueTree node)
{
    if (rewritingPatch)
        return;

    const auto edit = [rank] (juce::ValueTree metadata)
    {
        if (rank < 0)
            metadata.removeProperty (Identifiers::alphaID, nullptr);
        else
            metadata.setProperty (Identifiers::alphaID, rank, nullptr);
    };

    if (! rewritePatch (node, edit))
        restoreRow (node, Identifiers::alphaID);
}

void PatchBrowser::renameCollection (const juce::String& newName, const juce::String& oldName)
{
    auto* alerts = alertManager.get();
    if (alerts == nullptr || mdlManager == nullptr)
        return;

    // The GUI state is copied here rather than on the worker, which must not
    // read a tree the message thread may be changing. Factory presets keep their
    // collection: the factory folder is not the user's to rewrite.
    renameColData = { newName, oldName, guiProps->createCopy() };
    const juce::WeakReference<MDL_Manager> weakLibrary (mdlManager);
    auto job = std::make_shared<CollectionRename> (mdlManager->library, newName, oldName,
                                                   [weakLibrary] (const juce::String& path)
                                                   {
                                                       return weakLibrary != nullptr && juce::File::isAbsolutePath (path)
                                                           && weakLibrary->isFactoryPreset (juce::File (path));
                                                   });

    // Files the worker rewrote reach the library and its cache even when the
    // frame goes (the editor closed) before the job is finished with.
    struct Completion
    {
        std::shared_ptr<CollectionRename> job;
        juce::WeakReference<MDL_Manager> library;
        bool done = false, cacheWritten = false;

        juce::StringArray complete()
        {
            done = true;
            if (library == nullptr)
                return {};
            const auto notWritten = job->applyTo (library->library);
            cacheWritten = library->storeAndReload();
            return notWritten;
        }

        ~Completion()
        {
            if (! done)
                complete();
        }
    };
    auto completion = std::make_shared<Completion>();
    completion->job = job;
    completion->library = weakLibrary;

    const juce::Component::SafePointer<PatchBrowser> self (this);
    alerts->createAndShowAlertWithThread (
        "RENAMING...",
        [job] (kelvane::gui::AlertWithThread* alert)
        {
            job->rewriteFiles ([alert] { return alert->threadShouldExit(); },
                               [alert] (double share) { alert->setProgress (share); });
        },
        [self, job, completion]
        {
            const auto notWritten = completion->complete();

            if (self == nullptr || self->mdlManager == nullptr)
                return;

            auto& data = self->renameColData;
            auto& library = self->patchLibrary;

            if (! completion->cacheWritten)
                self->reportCacheNotWritten();
            library.updateListboxData();
            library.collectionList.selectRow (0);
            if (library.onLibraryRebuilt)
                library.onLibraryRebuilt();

            const auto& items = library.collectionList.itemTree;
            if (const auto row = items.indexOf (items.getChildWithProperty (Identifiers::ListDataID, data.newName)); row >= 0)
                data.guiStateCopy.setProperty (Identifiers::CollectionListboxID, juce::Array<juce::var> { row }, nullptr);
            library.updateListboxesAfterSave (data.guiStateCopy);
            library.patchList.syncSelectedRowToCurrentPatch();

            if (! notWritten.isEmpty())
                self->showAlert ("ERROR", "The patch file could not be written:\n" + notWritten.joinIntoString ("\n"));
            else if (job->keptFactoryPresets > 0)
                self->showAlert ("WARNING", "The factory patches of the collection '" + job->oldName
                                                + "' are kept under their collection: only your own patches were renamed.");
        });
}

void PatchBrowser::renamePatch (const juce::String& newPath, const juce::String& oldPath)
{
    if (mdlManager == nullptr)
        return;

    const auto snapshot = guiProps->createCopy();
    auto node = mdlManager->library.getChildWithProperty (Identifiers::pathID, oldPath);
    if (! node.isValid())
        return;

    const juce::File oldFile (juce::File::isAbsolutePath (oldPath) ? oldPath : juce::String());
    const juce::File newFile (juce::File::isAbsolutePath (newPath) ? newPath : juce::String());
    const auto name = newFile.getFileNameWithoutExtension();

    if (oldFile != juce::File() && mdlManager->isFactoryPreset (oldFile))
    {
        const auto notice = MDL_Manager::describeFactoryPresetKept (node, "renamed");
        showAlert (notice.title, notice.message);
        return;
    }

    // The new name stays a file name in the old file's folder: nothing that leads
    // elsewhere. The characters no preset name holds are named first.
    if (const auto problem = MDL_Manager::describeUnusableName (name); problem.isNotEmpty())
    {
        showAlert ("WARNING", problem);
        return;
    }
    if (newFile == juce::File() || newFile.getFileName() != name + ".xml" || newFile.getParentDirectory() != oldFile.getParentDirectory())
    {
        showAlert ("WARNING", "Use of invalid character detected in patch name. Please edit your patch name.");
        return;
    }

    auto probe = node.createCopy();
    probe.setProperty (Identifiers::nameID, name, nullptr);
    if (mdlManager->findDuplicatePatch (probe).isValid())
    {
        showAlert ("WARNING", "A patch with name '" + name + "' already exists in the Collection '"
                                  + probe[Identifiers::collectionID].toString() + "'.\nPlease choose another name");
        return;
    }

    // Another preset's file, whatever its collection, is never replaced.
    if (newFile.exists() && newFile != oldFile)
    {
        showAlert ("WARNING", "A patch file with this name already exists in this folder.\nPlease choose another name");
        return;
    }

    // The node and the old file change only once the new file is whole.
    if (oldFile.existsAsFile())
    {
        const auto outcome = rewritePresetMetadata (oldFile, newFile, Identifiers::nameID, name);
        if (outcome == PresetRewrite::notWritten)
        {
            showAlert ("ERROR", "The patch file could not be written:\n" + newFile.getFullPathName());
            return;
        }
        if (outcome == PresetRewrite::written && newFile != oldFile)
            oldFile.deleteFile();
    }

    const auto path = newFile.getFullPathName();
    node.setProperty (Identifiers::pathID, path, nullptr);
    node.setProperty (Identifiers::nameID, name, nullptr);

    rebuildLibrary (snapshot);
    mdlManager->selectPatch (path, true);
}

} // namespace kelvane::zbr
