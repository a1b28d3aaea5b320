/*
 * Saves the preset held in the save dialogue, either over the current preset's own file or into a
 * folder picked in a chooser. Both routes check the dialogue's tree first and meet in afterSave,
 * which reports a failed write or rebuilds the library. doQuickSave turns into doSaveAs when the
 * current preset has no file, and saveAsChosen carries on from the chooser's callback. Answers to
 * alerts and the chooser arrive through callbacks that hold a SafePointer, so they do nothing once
 * the frame is gone.
 */
#include "browser/frame/PatchBrowser.h"

#include "browser/frame/BottomBar.h"
#include "browser/frame/MetadataDisplay.h"
#include "browser/library/PatchLibrary.h"
#include "browser/save/SaveMenu.h"
#include "presets/BrowserStateTree.h"

// The frame's saving: quick save, save-as through the chooser, the checks before
// a write, and offering to add the folder a preset went to.

namespace kelvane::zbr
{

namespace
{
/** The path up to its last slash. */
juce::String folderOf (const juce::String& path)
{
    // "/p/q/Bass.xml" gives "/p/q". The slash itself is dropped, so the result can be compared
    // directly with the path from getSaveLocation.
    return path.upToLastOccurrenceOf ("/", false, false);
}

bool isExistingFile (const juce::String& path)
{
    // The absolute-path test comes first because juce::File expects a full path. An empty string
    // fails it and counts as no file.
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

juce::ValueTree PatchBrowser::getSaveTree()
{
    // A ValueTree is a shared handle, not a copy: setting a property on the result changes the
    // dialogue's own tree. Callers that only want to try a value take createCopy first.
    return saveMenu.workingTree;
}

juce::String PatchBrowser::getSaveLocation()
{
    return saveMenu.saveDirectory == juce::File() ? juce::String() : saveMenu.saveDirectory.getFullPathName();
}

void PatchBrowser::setSaveLocation (const juce::String& folder)
{
    // Text that is not an absolute path clears the location, and doSaveAs then refuses to start.
    saveMenu.saveDirectory = juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();
    // The directory menu's "Save Location: " text follows.
    if (saveMenu.onSaveDirectoryChanged)
        saveMenu.onSaveDirectoryChanged (folder);
}

bool PatchBrowser::refuseDuplicate (juce::ValueTree metadata)
{
    // Uses mdlManager without a null test; doSaveAs makes that test before its own call and before
    // it opens the chooser that leads to saveAsChosen.
    const auto found = mdlManager->findDuplicatePatch (metadata);
    if (! found.isValid())
        return false;

    // With "/p/Bass.xml" current and the dialogue unchanged, the match is that same path and the
    // hint is to quick save. A match at "/q/Bass.xml" belongs to another preset, so a new name is
    // asked for.
    if (found[Identifiers::pathID].toString() != patchManager.currentPatchPath)
        showAlert ("WARNING", "A patch with name '" + metadata[Identifiers::nameID].toString()
                                  + "' already exists in the Collection '" + metadata[Identifiers::collectionID].toString()
                                  + "'.\nPlease choose another name");
    else
        showAlert ("WARNING", "This patch already exists. To overwrite a patch, please " + modifierKeyName
                                  + "-click on the save button/icon to Quick Save");
    return true;
}

void PatchBrowser::doQuickSave()
{
    if (mdlManager == nullptr)
        return;

    const auto currentPath = patchManager.currentPatchPath;
    // Also covers a file deleted since it was loaded: there is nothing to overwrite.
    if (! isExistingFile (currentPath))
    {
        doSaveAs();
        return;
    }

    // The factory folder is every user's: its presets are never written over.
    if (mdlManager->isFactoryPreset (juce::File (currentPath)))
    {
        if (auto* alerts = alertManager.get())
        {
            const juce::Component::SafePointer<PatchBrowser> self (this);
            // Taken from the loaded preset rather than the dialogue, whose name may have been
            // edited.
            const auto name = patchManager.currentPatch.getChildWithName (Identifiers::metaDataID)[Identifiers::nameID].toString();
            alerts->createAndShowAlertWithButtons (
                "WARNING",
                "The factory patch '" + name + "' cannot be replaced: factory patches are kept as they are.\n"
                    "Save your changes as a new patch of your own instead?",
                [self] (kelvane::gui::AlertWithButtons*, juce::TextButton* button)
                {
                    // Buttons are told apart by their text, which must match the list passed
                    // below. This only opens the save view; the user still starts the save there.
                    if (self != nullptr && button != nullptr && button->getButtonText() == "Save As")
                        self->showSaveMenu();
                },
                { "Save As", "Cancel" });
        }
        // Outside the alert test, so a factory preset is left unwritten even when there is no
        // alert manager to say why.
        return;
    }

    auto tree = getSaveTree();
    auto probe = tree.createCopy();
    const auto found = mdlManager->findDuplicatePatch (probe);
    // Unlike refuseDuplicate, a match on the current file is let through here, since that is the
    // file about to be overwritten.
    if (found.isValid() && found[Identifiers::pathID].toString() != currentPath)
    {
        showAlert ("WARNING", "A patch with name '" + tree[Identifiers::nameID].toString()
                                  + "' already exists in the Collection '" + tree[Identifiers::collectionID].toString()
                                  + "'.\nPlease choose another name");
        return;
    }

    const auto currentName = patchManager.currentPatch.getChildWithName (Identifiers::metaDataID)[Identifiers::nameID].toString();
    const auto typedName = tree[Identifiers::nameID].toString();
    // The dialogue may describe something other than the loaded preset. Without this exact
    // comparison its metadata would go into the current preset's file.
    if (currentName != typedName)
    {
        showAlert ("WARNING", "Could not overwrite file.\nThe current patch '" + currentName + "' does not match '"
                                  + (typedName.isEmpty() ? juce::String (" ") : typedName) + "'"
                                  + "\nIf you want to create a new patch, press Save without the " + modifierKeyName
                                  + " key.");
        return;
    }

    auto confirmation = perUserState != nullptr ? perUserState->getChildWithName (Identifiers::qsConfirmationStateID)
                                                : juce::ValueTree();
    auto* alerts = alertManager.get();
    // A missing state node reads as false, so with no stored setting, or no alert manager, the
    // file is overwritten without a question.
    if (! (bool) confirmation[BrowserStateTree::stateID] || alerts == nullptr)
    {
        saveInPlace (currentPath);
        return;
    }

    const juce::Component::SafePointer<PatchBrowser> self (this);
    alerts->createAndShowAlertWithButtons (
        "WARNING",
        "This action will overwrite the currently selected patch. Do you want to continue?\nSelect OK & Hide to not "
        "show this message again when this plugin is reopened.",
        [self, confirmation] (kelvane::gui::AlertWithButtons*, juce::TextButton* button) mutable
        {
            if (self == nullptr || button == nullptr)
                return;
            const auto pressed = button->getButtonText();
            // The captured tree is a handle to the node inside perUserState, so this turns the
            // question off for later quick saves too, even if the write below fails.
            if (pressed == "OK & Hide")
                confirmation.setProperty (BrowserStateTree::stateID, false, nullptr);
            // The current preset's own file, whatever its name ("Bass (2).xml" holding "Bass").
            if (pressed == "OK" || pressed == "OK & Hide")
                self->saveInPlace (self->patchManager.currentPatchPath);
        },
        { "OK", "OK & Hide", "Cancel" });
}

void PatchBrowser::doSaveAs()
{
    if (mdlManager == nullptr)
        return;

    const auto location = getSaveLocation();
    if (location.isEmpty() || ! juce::File::isAbsolutePath (location) || ! juce::File (location).exists())
    {
        showAlert ("WARNING", "Invalid save location!");
        return;
    }

    auto tree = getSaveTree();
    const auto name = tree[Identifiers::nameID].toString();
    // An empty name is the chooser's to give.
    if (const auto problem = MDL_Manager::describeUnusableName (name); name.isNotEmpty() && problem.isNotEmpty())
    {
        showAlert ("WARNING", problem);
        return;
    }

    // Checked before the chooser so that a taken name is refused early; saveAsChosen repeats it
    // because the name can change there.
    if (refuseDuplicate (tree.createCopy()))
        return;

    const juce::Component::SafePointer<PatchBrowser> self (this);
    // The suggested file is the location plus the name, such as "/p/Bass"; with an empty name it
    // is the folder itself.
    mdlManager->getFileActions().chooseFileAsync ("Save Patch", juce::File (location).getChildFile (name), "*.xml", true,
                                                  [self] (juce::File chosen)
                                                  {
                                                      if (self != nullptr)
                                                          self->saveAsChosen (chosen);
                                                  });
}

void PatchBrowser::saveAsChosen (const juce::File& chosen)
{
    const auto name = chosen.getFileNameWithoutExtension();
    if (chosen == juce::File() || name.isEmpty())
        return;

    // The chooser lets any name through: it must pass the same checks as the
    // dialogue's, or a duplicate would hide one preset at the next rescan.
    auto tree = getSaveTree();
    // The new name is tried on a copy, so a refusal leaves the dialogue as the user filled it in.
    auto probe = tree.createCopy();
    probe.setProperty (Identifiers::nameID, name, nullptr);
    if (const auto problem = MDL_Manager::describeUnusableName (name); problem.isNotEmpty())
    {
        showAlert ("WARNING", problem);
        return;
    }
    if (refuseDuplicate (probe))
        return;

    auto location = getSaveLocation();
    // Tested before setSaveLocation, so a refused factory folder does not become the save
    // location.
    if (const auto folder = folderOf (chosen.getFullPathName()); mdlManager->isInFactoryFolder (juce::File (folder)))
    {
        showAlert ("WARNING", "The factory folder is kept as it is: no patch is saved there.\n" + folder
                                  + "\nPlease choose another folder.");
        return;
    }
    // With location "/p" and "/q/Lead.xml" chosen, the folder is "/q": the preset goes there and
    // the next save-as starts there.
    if (const auto folder = folderOf (chosen.getFullPathName()); folder != location)
    {
        location = folder;
        setSaveLocation (folder);
    }
    // Must precede saveActions, which reads the name from this same tree.
    if (name != tree[Identifiers::nameID].toString())
        tree.setProperty (Identifiers::nameID, name, nullptr);

    // afterSave has already shown the alert; the save view stays as it is.
    if (! saveActions (location, false))
        return;

    showLoadMenu (true);
    offerToAddSavedFolder (juce::File (location));
    if (onSavedAs)
        onSavedAs (location);
}

bool PatchBrowser::saveActions (const juce::String& folder, bool overwrite)
{
    // Copied before the write because rebuilding the lists resets their selection, and the former
    // rows are restored from this copy.
    const auto snapshot = guiProps->createCopy();
    return afterSave (snapshot, patchManager.savePatch (getSaveTree(), folder, overwrite));
}

bool PatchBrowser::saveInPlace (const juce::String& path)
{
    const auto snapshot = guiProps->createCopy();
    return afterSave (snapshot, patchManager.savePatchInPlace (getSaveTree(), path));
}

bool PatchBrowser::afterSave (const juce::ValueTree& snapshot, bool saved)
{
    if (! saved)
    {
        const auto& error = patchManager.lastSaveError;
        showAlert ("ERROR", "Could not save the patch:\n" + patchManager.lastSaveTarget.getFullPathName()
                                + (error.isNotEmpty() ? "\n(" + error + ")" : juce::String()));
        return false;
    }

    // Runs ahead of the rebuild, so a handler must not count on the lists showing the new preset
    // yet.
    if (onPatchSaved)
        onPatchSaved();
    rebuildLibrary (snapshot);
    return true;
}

void PatchBrowser::offerToAddSavedFolder (const juce::File& location)
{
    if (location.getFullPathName().isEmpty())
        return;

    // Nothing is asked when the folder is listed or lies below a listed one: "/presets" covers
    // "/presets/mine" but not "/presets2". Equality is tested separately because isAChildOf is
    // false for the folder itself.
    for (const auto& folder : directories)
        if (folder.getFullPathName().isNotEmpty()
            && (folder.getFullPathName().equalsIgnoreCase (location.getFullPathName()) || location.isAChildOf (folder)))
            return;

    auto* alerts = alertManager.get();
    if (alerts == nullptr)
        return;

    const juce::Component::SafePointer<PatchBrowser> self (this);
    // The location is captured by value: saveAsChosen passes a temporary that does not outlive its
    // call.
    alerts->createAndShowAlertWithButtons (
        "WARNING",
        "Could not find the directory for your newly saved patch. Would you like to add this directory now?\n This "
        "process will rescan all patches.",
        [self, location] (kelvane::gui::AlertWithButtons*, juce::TextButton* button)
        {
            // The preset is already on disk, so any other answer only leaves its folder out of the
            // list.
            if (self == nullptr || button == nullptr || button->getButtonText() != "Yes")
                return;

            // Added before the rescan so that the new folder is part of it.
            self->directoryMenu.addDirectory (location);
            self->rescanLibrary();
            self->saveMenu.setVisible (false);
            self->saveMenu.endEditing();
            self->guiProps->setProperty (Identifiers::SaveMenuVisibleID, false, nullptr);
            self->bottomBar.showLoadMenuBar();
            // Hidden directly, since closeDirectoryMenu rescans when the folder list has changed
            // and a rescan was just requested. The stored flags are set alongside the visibility
            // so that both agree.
            self->directoryMenu.setVisible (false);
            self->guiProps->setProperty (Identifiers::DirectoryMenuVisibleID, false, nullptr);
        },
        { "Yes", "No" });
}

} // namespace kelvane::zbr
