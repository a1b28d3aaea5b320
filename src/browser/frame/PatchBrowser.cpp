#include "browser/frame/PatchBrowser.h"

#include "browser/GUIProperties.h"
#include "browser/frame/BottomBar.h"
#include "browser/frame/CollectionRename.h"
#include "browser/frame/MetadataDisplay.h"
#include "browser/library/PatchLibrary.h"
#include "browser/save/SaveMenu.h"
#include "presets/BrowserStateTree.h"
#include "views/EmbeddedResources.h"

namespace kelvane::zbr
{

namespace
{
/** A look-and-feel colour, or black when the look-and-feel does not define it. */
juce::Colour colourOrBlack (juce::Component& component, int colourId)
{
    return component.getLookAndFeel().isColourSpecified (colourId) || component.isColourSpecified (colourId)
               ? component.findColour (colourId)
               : juce::Colours::black;
}

/** The popup's item height: h, times its owner's font scale when the owner is a
    browser widget with a look-and-feel. */
void setPopupItemHeight (TransformablePopup& popup, float h)
{
    float scale = 1.0f;
    if (auto* widget = dynamic_cast<GUI_Base*> (popup.owner); widget != nullptr && widget->lookAndFeel != nullptr)
        scale = widget->lookAndFeel->fontScale;
    popup.itemHeight = h * scale;
}
} // namespace

#define PATCH_BROWSER_TEMPLATE template <class L, class B, class M, class D, class S>
#define PATCH_BROWSER PatchBrowser<L, B, M, D, S>

PATCH_BROWSER_TEMPLATE
PATCH_BROWSER::BrowserBorder::BrowserBorder()
{
    setInterceptsMouseClicks (false, false);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::BrowserBorder::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (colourOrBlack (*this, juce::ListBox::outlineColourId));
    g.drawLine (0.0f, 0.2f * h, w, 0.2f * h, 2.0f);
    g.drawLine (0.0f, 0.9f * h, w, 0.9f * h, 2.0f);
}

PATCH_BROWSER_TEMPLATE
PATCH_BROWSER::PatchBrowser (PatchManager& store)
    : perUserState (store.getPerUserState()),
      alertManager (std::make_shared<kelvane::gui::AlertManager> (this)),
      patchManager (store),
      mdlManager (store.metadataLibrary.get()),
      directories (store.directories),
      guiProps (kelvane::zbr::getGUIProperties (store.guiState)),
      macroSection (mdlManager),
      metadataDisplay (mdlManager),
      patchLibrary (directories, store, guiProps, alertManager),
      saveMenu (guiProps, store, alertManager),
      bottomBar (&store.audition)
{
    setOpaque (true);

    addAndMakeVisible (metadataDisplay);
    metadataDisplay.setOpaque (true);
    patchManager.addListener (this);
    addAndMakeVisible (patchLibrary);
    patchLibrary.metadataDisplay = &metadataDisplay;
    patchLibrary.saveMenu = &saveMenu;

    addAndMakeVisible (bottomBar);
    bottomBar.setOpaque (true);
    if ((bool) guiProps->getProperty (Identifiers::SaveMenuVisibleID))
        bottomBar.showSaveMenuBar();
    else if ((bool) guiProps->getProperty (Identifiers::DirectoryMenuVisibleID))
        bottomBar.showAddColMenuBar();
    else
        bottomBar.showLoadMenuBar();
    bottomBar.setGuiProperties (guiProps);

    addAndMakeVisible (saveMenu);
    saveMenu.setOpaque (true);
    saveMenu.setVisible ((bool) guiProps->getProperty (Identifiers::SaveMenuVisibleID));

    installCallbacks();

    addAndMakeVisible (logo);
    int size = 0;
    if (const auto* data = findEmbeddedResource ("KV-logo-white-orange-dot.png", size))
        logo.setImage (juce::ImageCache::getFromMemory (data, size));
    addAndMakeVisible (border);

    showCurrentPatch();

    GUI_Base::component = this;
    GUI_Base::lookAndFeel = &defaultLookAndFeel;
    setLookAndFeel (&defaultLookAndFeel);
    applyLookAndFeelRecursively (this);

    // Filled from the current preset above with the restored lists standing;
    // from now on a selected preset starts from "NO TAG".
    saveMenu.resetListsOnPatchSelected = true;
}

PATCH_BROWSER_TEMPLATE
PATCH_BROWSER::~PatchBrowser()
{
    patchManager.audition.switchOff();
    patchManager.removeListener (this);
    setLookAndFeel (nullptr);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::installCallbacks()
{
    auto& patchList = patchLibrary.patchList;

    // A double-clicked preset is loaded; the click then closes the browser through
    // whatever action "Close" holds when the posted click runs.
    patchList.doubleClickCallback = [this] { bottomBar.closeButton.triggerClick(); };
    bottomBar.prevButton.onClick = [this] { patchLibrary.patchList.selectPrev (false); };
    bottomBar.nextButton.onClick = [this] { patchLibrary.patchList.selectNext (false); };
    bottomBar.randomButton.onClick = [this] { selectRandomPatch(); };
    bottomBar.closeButton.onClick = [this] { setVisible (false); };
    bottomBar.clearBoxesButton.onClick = [this] { saveMenu.clearTextBoxes(); };
    bottomBar.progChangeButton.onClick = [this] { toggleProgramChange(); };
    saveMenuWorkingTree = [this] { return saveMenu.workingTree; };
    patchLibrary.onFavouriteChanged = [this] (bool favourite, juce::ValueTree& node) { setPatchFavState (favourite, node); };
    patchLibrary.onAlphaChanged = [this] (int rank, juce::ValueTree& node) { setPatchAlphaState (rank, node); };

    bottomBar.saveButton.onClick = [this]
    {
        // The alternate state follows the modifier as the mouse moves over the button.
        if (bottomBar.saveButton.altState)
            doQuickSave();
        else
            doSaveAs();
    };
    patchLibrary.refreshButton.onClick = [this] { patchLibrary.refreshFromPatchFiles(); };
    saveMenu.refreshButton.onClick = [this] { patchLibrary.refreshFromPatchFiles(); };
    patchLibrary.onLibraryRebuilt = [this] { saveMenu.setSaveMenuVTs(); };
    patchLibrary.collectionList.renameCollectionCallback = [this] (juce::Identifier newName, juce::Identifier oldName)
    { renameCollection (newName.toString(), oldName.toString()); };
    patchList.renamePatchCallback = [this] (juce::String newPath, juce::String oldPath) { renamePatch (newPath, oldPath); };
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::showAlert (const juce::String& title, const juce::String& message)
{
    if (auto* alerts = alertManager.get())
        alerts->createAndShowAlertWithButtons (title, message, nullptr, { "Close" });
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::rebuildLibrary (const juce::ValueTree& snapshot)
{
    mdlManager->writeToFile();
    mdlManager->populateVTFromFile();
    patchLibrary.updateListboxData();
    patchLibrary.collectionList.selectRow (0);
    patchLibrary.updateListboxesAfterSave (snapshot);
}

namespace
{
/** The path up to its last slash. */
juce::String folderOf (const juce::String& path)
{
    return path.upToLastOccurrenceOf ("/", false, false);
}

bool isExistingFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

PATCH_BROWSER_TEMPLATE
juce::ValueTree PATCH_BROWSER::getSaveTree()
{
    return saveMenu.workingTree;
}

PATCH_BROWSER_TEMPLATE
juce::String PATCH_BROWSER::getSaveLocation()
{
    return saveMenu.saveDirectory == juce::File() ? juce::String() : saveMenu.saveDirectory.getFullPathName();
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::setSaveLocation (const juce::String& folder)
{
    saveMenu.saveDirectory = juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();
    // The directory menu's "Save Location: " text follows.
    if (saveMenu.onSaveDirectoryChanged)
        saveMenu.onSaveDirectoryChanged (folder);
}

PATCH_BROWSER_TEMPLATE
bool PATCH_BROWSER::refuseDuplicate (juce::ValueTree metadata)
{
    const auto found = mdlManager->findDuplicatePatch (metadata);
    if (! found.isValid())
        return false;

    if (found[Identifiers::pathID].toString() != patchManager.currentPatchPath)
        showAlert ("WARNING", "A patch with name '" + metadata[Identifiers::nameID].toString()
                                  + "' already exists in the Collection '" + metadata[Identifiers::collectionID].toString()
                                  + "'.\nPlease choose another name");
    else
        showAlert ("WARNING", "This patch already exists. To overwrite a patch, please " + modifierKeyName
                                  + "-click on the save button/icon to Quick Save");
    return true;
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::editPatchAtRuntime (juce::ValueTree node, std::function<void (juce::ValueTree)> edit)
{
    rewritePatch (node, edit);
}

PATCH_BROWSER_TEMPLATE
bool PATCH_BROWSER::rewritePatch (const juce::ValueTree& node, const std::function<void (juce::ValueTree)>& edit)
{
    const auto path = node[Identifiers::pathID].toString();
    if (path.isEmpty() || edit == nullptr)
        return false;

    // The edits below reach the lists' listeners, which must not start another rewrite.
    const juce::ScopedValueSetter<bool> busy (rewritingPatch, true);

    if (! patchManager.rewritePatchMetadata (path, edit))
    {
        if (alertManager)
            alertManager->createAndShowAlertWithButtons (
                "ERROR", "The patch file could not be written:\n" + juce::File (path).getFullPathName(), nullptr,
                { "Close" });
        return false;
    }

    for (auto* results : { &patchLibrary.collectionFilter, &patchLibrary.categoryFilter, &patchLibrary.typeFilter,
                           &patchLibrary.timbreFilter })
        if (auto child = results->getChildWithProperty (Identifiers::pathID, path); child.isValid())
            edit (child);

    // The dialogue's copy only when it holds this preset: a later save would
    // otherwise write this preset's flag into another.
    if (saveMenuWorkingTree)
        if (auto working = saveMenuWorkingTree(); working.isValid() && working[Identifiers::pathID].toString() == path)
            edit (working);

    if (auto item = patchLibrary.patchList.itemTree.getChildWithProperty (Identifiers::pathID, path); item.isValid())
        edit (item);

    return true;
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::restoreRow (juce::ValueTree node, const juce::Identifier& property)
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

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::setPatchFavState (bool favourite, juce::ValueTree node)
{
    if (rewritingPatch)
        return;

    if (! rewritePatch (node, [favourite] (juce::ValueTree metadata)
                        { metadata.setProperty (Identifiers::favID, favourite, nullptr); }))
        restoreRow (node, Identifiers::favID);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::setPatchAlphaState (int rank, juce::ValueTree node)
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

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::doQuickSave()
{
    if (mdlManager == nullptr)
        return;

    const auto currentPath = patchManager.currentPatchPath;
    if (! isExistingFile (currentPath))
    {
        doSaveAs();
        return;
    }

    auto tree = getSaveTree();
    auto probe = tree.createCopy();
    const auto found = mdlManager->findDuplicatePatch (probe);
    if (found.isValid() && found[Identifiers::pathID].toString() != currentPath)
    {
        showAlert ("WARNING", "A patch with name '" + tree[Identifiers::nameID].toString()
                                  + "' already exists in the Collection '" + tree[Identifiers::collectionID].toString()
                                  + "'.\nPlease choose another name");
        return;
    }

    const auto currentName = patchManager.currentPatch.getChildWithName (Identifiers::metaDataID)[Identifiers::nameID].toString();
    const auto typedName = tree[Identifiers::nameID].toString();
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
    if (! (bool) confirmation[BrowserStateTree::stateID] || alerts == nullptr)
    {
        saveActions (folderOf (currentPath), true);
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
            if (pressed == "OK & Hide")
                confirmation.setProperty (BrowserStateTree::stateID, false, nullptr);
            if (pressed == "OK" || pressed == "OK & Hide")
                self->saveActions (folderOf (self->patchManager.currentPatchPath), true);
        },
        { "OK", "OK & Hide", "Cancel" });
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::doSaveAs()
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
    if (! MDL_Manager::validatePatchNameString (name))
    {
        showAlert ("WARNING", "Use of invalid character detected in patch name. Please edit your patch name.");
        return;
    }

    if (refuseDuplicate (tree.createCopy()))
        return;

    const juce::Component::SafePointer<PatchBrowser> self (this);
    mdlManager->getFileActions().chooseFileAsync ("Save Patch", juce::File (location).getChildFile (name), "*.xml", true,
                                                  [self] (juce::File chosen)
                                                  {
                                                      if (self != nullptr)
                                                          self->saveAsChosen (chosen);
                                                  });
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::saveAsChosen (const juce::File& chosen)
{
    const auto name = chosen.getFileNameWithoutExtension();
    if (chosen == juce::File() || name.isEmpty())
        return;

    // The chooser lets any name through: it must pass the same checks as the
    // dialogue's, or a duplicate would hide one preset at the next rescan.
    auto tree = getSaveTree();
    auto probe = tree.createCopy();
    probe.setProperty (Identifiers::nameID, name, nullptr);
    if (! MDL_Manager::validatePatchNameString (name))
    {
        showAlert ("WARNING", "Use of invalid character detected in patch name. Please edit your patch name.");
        return;
    }
    if (refuseDuplicate (probe))
        return;

    auto location = getSaveLocation();
    if (const auto folder = folderOf (chosen.getFullPathName()); folder != location)
    {
        location = folder;
        setSaveLocation (folder);
    }
    if (name != tree[Identifiers::nameID].toString())
        tree.setProperty (Identifiers::nameID, name, nullptr);

    if (! saveActions (location, false))
        return;

    showLoadMenu (true);
    if (onSavedAs)
        onSavedAs (location);
}

PATCH_BROWSER_TEMPLATE
bool PATCH_BROWSER::saveActions (const juce::String& folder, bool overwrite)
{
    const auto snapshot = guiProps->createCopy();

    if (! patchManager.savePatch (getSaveTree(), folder, overwrite))
    {
        showAlert ("ERROR", "Could not save the patch.");
        return false;
    }

    if (onPatchSaved)
        onPatchSaved();
    rebuildLibrary (snapshot);
    return true;
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::renameCollection (const juce::String& newName, const juce::String& oldName)
{
    auto* alerts = alertManager.get();
    if (alerts == nullptr || mdlManager == nullptr)
        return;

    // The GUI state is copied here rather than on the worker, which must not
    // read a tree the message thread may be changing.
    renameColData = { newName, oldName, guiProps->createCopy() };
    auto job = std::make_shared<CollectionRename> (mdlManager->library, newName, oldName);

    const juce::Component::SafePointer<PatchBrowser> self (this);
    alerts->createAndShowAlertWithThread (
        "RENAMING...",
        [job] (kelvane::gui::AlertWithThread* alert)
        {
            job->rewriteFiles ([alert] { return alert->threadShouldExit(); },
                               [alert] (double share) { alert->setProgress (share); });
        },
        [self, job]
        {
            if (self == nullptr || self->mdlManager == nullptr)
                return;

            const auto notWritten = job->applyTo (self->mdlManager->library);
            auto& data = self->renameColData;
            auto& library = self->patchLibrary;

            self->mdlManager->writeToFile();
            self->mdlManager->populateVTFromFile();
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
        });
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::renamePatch (const juce::String& newPath, const juce::String& oldPath)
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

    // The new name stays a file name in the old file's folder: no separator,
    // no "." or "..", nothing that leads elsewhere.
    if (newFile == juce::File() || newFile.getFileName() != name + ".xml" || name.isEmpty() || name == "." || name == ".."
        || ! MDL_Manager::validatePatchNameString (name) || newFile.getParentDirectory() != oldFile.getParentDirectory())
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

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::showCurrentPatch()
{
    auto node = MDL_Manager::parsePatchMetadata (patchManager.currentPatch, patchManager.currentPatchPath);
    node.setProperty (Identifiers::selectedID, true, nullptr);
    patchLibrary.patchList.nodeSelected (node);
    patchLibrary.collectionList.nodeSelected (node);
    saveMenu.nodeSelected (node);
    macroSection.nodeSelected (node);
    metadataDisplay.nodeSelected (node);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::selectRandomPatch()
{
    auto& list = patchLibrary.patchList;
    if (list.getNumRows() < 2)
        return;

    int row = 0;
    do
        row = list.random.nextInt (list.getNumRows());
    while (list.isRowSelected (row));

    mdlManager->selectPatch (list.itemTree.getChild (row).getProperty (Identifiers::pathID).toString(), true);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::toggleProgramChange()
{
    const bool visible = ! patchLibrary.programChangeVisible;
    patchLibrary.setProgramChangeVisible (visible);
    guiProps->setProperty (Identifiers::ShowProgramChangeID, visible, nullptr);
}

PATCH_BROWSER_TEMPLATE
bool PATCH_BROWSER::loadInitPatch()
{
    const auto path = patchManager.getPathToInitPatch();

    if (path.isEmpty() || ! juce::File (path).existsAsFile())
    {
        if (auto* alerts = alertManager.get())
            alerts->createAndShowAlertWithButtons (
                "WARNING",
                "Could not find Init patch in the factory directory. Please make sure your chosen factory directory "
                "includes the Init patch. If you are unsure, please contact support.",
                nullptr, { "Close" });
        return false;
    }

    saveMenu.clearTextBoxes();
    for (auto* list : { &saveMenu.collectionList, &saveMenu.categoryList, &saveMenu.typeList, &saveMenu.timbreList })
        list->setToValue (0, true);
    saveMenu.workingTree.removeProperty (Identifiers::alphaID, nullptr);
    saveMenu.workingTree.setProperty (Identifiers::favID, "0", nullptr);

    for (auto* list : { &patchLibrary.collectionList, &patchLibrary.categoryList, &patchLibrary.typeList,
                        &patchLibrary.timbreList })
        list->selectRow (0);

    mdlManager->selectPatch (path, true);
    return true;
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::showLoadMenu (bool closeDirectoryMenu)
{
    saveMenu.setVisible (false);
    guiProps->setProperty (Identifiers::SaveMenuVisibleID, false, nullptr);
    bottomBar.showLoadMenuBar();

    if (closeDirectoryMenu)
        guiProps->setProperty (Identifiers::DirectoryMenuVisibleID, false, nullptr);
    else if ((bool) guiProps->getProperty (Identifiers::DirectoryMenuVisibleID))
        bottomBar.showAddColMenuBar();
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::showSaveMenu()
{
    saveMenu.setVisible (true);
    guiProps->setProperty (Identifiers::SaveMenuVisibleID, true, nullptr);
    bottomBar.showSaveMenuBar();
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::setFontSize (float scale)
{
    if (lookAndFeel == nullptr)
        return;

    lookAndFeel->fontScale = scale;
    const auto font = lookAndFeel->getRegularFont();

    for (auto* list : { &patchLibrary.collectionList, &patchLibrary.categoryList, &patchLibrary.typeList,
                        &patchLibrary.timbreList })
        list->update();
    patchLibrary.patchList.update();

    for (auto* list : { &saveMenu.collectionList, &saveMenu.categoryList, &saveMenu.typeList, &saveMenu.timbreList })
        list->update();
    for (auto* bar : { &saveMenu.nameBar, &saveMenu.authorBar, &saveMenu.notesBar, &saveMenu.macro1Bar,
                       &saveMenu.macro2Bar, &saveMenu.macro3Bar, &saveMenu.macro4Bar,
                       &saveMenu.collectionTagEntry.textBar, &saveMenu.categoryTagEntry.textBar,
                       &saveMenu.typeTagEntry.textBar, &saveMenu.timbreTagEntry.textBar })
        bar->applyFontToAllText (font);

    auto& slots = patchLibrary.programChangeList;
    slots.setRowHeight (juce::jmax (1, lookAndFeel->getListRowHeight()));
    slots.updateContent();
    slots.repaint();

    patchLibrary.patchHeader.searchBar.applyFontToAllText (font);

    for (auto* child : metadataDisplay.getChildren())
        child->repaint();
    metadataDisplay.resized();

    transformChanged (transform);

    for (auto& knob : macroSection.knobs)
        knob.slider.repaint();
    repaint();
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::transformChanged (juce::AffineTransform newTransform)
{
    transform = newTransform;
    const float h = transform.mat10 * 50.0f + transform.mat11 * 50.0f + transform.mat12;

    setPopupItemHeight (patchLibrary.collectionList.popup, h);
    setPopupItemHeight (patchLibrary.patchList.popup, h);
    setPopupItemHeight (saveMenu.authorAutoFill.popup, h);
    // The slot list keeps the transform for its own menus.
    patchLibrary.programChangeList.transform = transform;
    setPopupItemHeight (patchLibrary.patchHeader.searchBar.optionsMenu, h);
    setPopupItemHeight (bottomBar.audition.noteButton.popup, h);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::parentHierarchyChanged()
{
    if (auto* alerts = alertManager.get())
        alerts->setOwner (getParentComponent());
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::paint (juce::Graphics& g)
{
    g.setColour (colourOrBlack (*this, juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto part = [] (float f, int size) { return (int) (f * (float) size); };

    const int m = juce::jmin (H, part (0.2f, H));
    const int x1 = juce::jmin (W, part (0.15f, W));
    const int mw = juce::jmin (W - x1, part (0.35f, W));
    macroSection.setBounds (x1, 0, mw, m);
    metadataDisplay.setBounds (x1 + mw, 0, W - x1 - mw, m);

    const int l = juce::jmin (H - m, part (0.7f, H));
    patchLibrary.setBounds (0, m, W, l);
    saveMenu.setBounds (patchLibrary.getBounds());
    bottomBar.setBounds (0, m + l, W, H - m - l);

    const int lx = juce::jmin (W, part (0.025f, W));
    logo.setBounds (lx, 0, juce::jmin (W - lx, part (0.1f, W)), juce::jmin (H, part (0.1f, H)));
    border.setBounds (0, 0, W, H);
}

#undef PATCH_BROWSER
#undef PATCH_BROWSER_TEMPLATE

template class PatchBrowser<PatchLibrary, BottomBar, MetadataDisplay, DirectoryMenu, SaveMenu>;

} // namespace kelvane::zbr
