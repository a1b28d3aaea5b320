/*
 * Builds the browser's panels around one preset store and carries what happens in one panel to the
 * others. The constructor hands the panels the shared folder list, view properties and alert
 * handle, links them by pointer and installs their callbacks. Whether the save and folder views
 * are open is recorded in the view properties, which the show, open and close methods update
 * together with visibility and the bar's buttons. Changes another instance wrote to the cache are
 * merged first; then the lists are rebuilt and the current preset's row is selected again.
 */
#include "browser/frame/PatchBrowser.h"

#include "browser/GUIProperties.h"
#include "browser/frame/BottomBar.h"
#include "browser/frame/MetadataDisplay.h"
#include "browser/library/PatchLibrary.h"
#include "browser/save/SaveMenu.h"
#include "guikit/AlertWithThread.h"
#include "guikit/EmbeddedResources.h"

namespace kelvane::zbr
{

namespace
{
/** A look-and-feel colour, or black when the look-and-feel does not define it. */
juce::Colour colourOrBlack (juce::Component& component, int colourId)
{
    // JUCE's findColour asserts in debug builds when no one defines the colour, so both the
    // look-and-feel and the component are asked first.
    return component.getLookAndFeel().isColourSpecified (colourId) || component.isColourSpecified (colourId)
               ? component.findColour (colourId)
               : juce::Colours::black;
}

/** The popup's item height: h, times its owner's font scale when the owner is a
    browser widget with a look-and-feel. */
void setPopupItemHeight (TransformablePopup& popup, float h)
{
    float scale = 1.0f;
    // The cast gives null for a null owner as well as for one of another type, and both keep a
    // scale of 1. With h = 50 and a font scale of 1.2 the items become 60 high.
    if (auto* widget = dynamic_cast<GUI_Base*> (popup.owner); widget != nullptr && widget->lookAndFeel != nullptr)
        scale = widget->lookAndFeel->fontScale;
    popup.itemHeight = h * scale;
}
} // namespace

PatchBrowser::BrowserBorder::BrowserBorder()
{
    // The border is added last and covers the whole browser, so without this it would take the
    // clicks meant for the panels below.
    setInterceptsMouseClicks (false, false);
}

void PatchBrowser::BrowserBorder::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (colourOrBlack (*this, juce::ListBox::outlineColourId));
    // The two heights match the splits in PatchBrowser::resized: the top strip ends at 0.2 of the
    // height and the library at 0.2 + 0.7 = 0.9.
    g.drawLine (0.0f, 0.2f * h, w, 0.2f * h, 2.0f);
    g.drawLine (0.0f, 0.9f * h, w, 0.9f * h, 2.0f);
}

// The store must outlive the browser: the information and macro panels keep its library pointer
// and deregister through it in their destructors, and this destructor still uses the store as
// well. The library pointer may be null.
PatchBrowser::PatchBrowser (PatchManager& store)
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
      bottomBar (&store.audition),
      directoryMenu (store, directories, guiProps, mdlManager,
                     mdlManager != nullptr ? mdlManager->cacheFile.getFullPathName() : juce::String(), alertManager)
{
    setOpaque (true);

    addAndMakeVisible (metadataDisplay);
    metadataDisplay.setOpaque (true);
    patchManager.addListener (this);
    addAndMakeVisible (patchLibrary);
    // These are plain pointers between members of this browser, and nothing is owned through them.
    patchLibrary.metadataDisplay = &metadataDisplay;
    patchLibrary.saveMenu = &saveMenu;
    patchLibrary.directoryMenu = &directoryMenu;

    addAndMakeVisible (bottomBar);
    bottomBar.setOpaque (true);
    // Both flags can be set at once, because the folder view can be opened from the save view. The
    // save view then wins, here and in the two setVisible calls below.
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

    // Above the save dialogue, which it covers when opened from there.
    addChildComponent (directoryMenu);
    directoryMenu.setOpaque (true);
    directoryMenu.setVisible ((bool) guiProps->getProperty (Identifiers::DirectoryMenuVisibleID)
                              && ! (bool) guiProps->getProperty (Identifiers::SaveMenuVisibleID));
    directoryMenu.bottomBar = &bottomBar;
    directoryMenu.saveMenu = &saveMenu;
    // Shown from the start, its collections must be listed as an opening would.
    if (directoryMenu.isVisible())
        directoryMenu.importExportMenu.populateList();

    installCallbacks();

    addAndMakeVisible (logo);
    int size = 0;
    if (const auto* data = findEmbeddedResource ("KV-logo-white-orange-dot.png", size))
        logo.setImage (juce::ImageCache::getFromMemory (data, size));
    addAndMakeVisible (border);

    showCurrentPatch();
    // A save view restored open is open from here on, filled from the current preset.
    if (saveMenu.isVisible())
        saveMenu.beginEditing();

    GUI_Base::component = this;
    GUI_Base::lookAndFeel = &defaultLookAndFeel;
    setLookAndFeel (&defaultLookAndFeel);
    // Comes after the children have been added, since the pass walks down from this component and
    // would miss panels added later.
    applyLookAndFeelRecursively (this);

    // Filled from the current preset above with the restored lists standing;
    // from now on a selected preset starts from "NO TAG".
    saveMenu.resetListsOnPatchSelected = true;
}

PatchBrowser::~PatchBrowser()
{
    // The audition belongs to the store and lives on after the browser, so it has to be switched
    // off explicitly.
    patchManager.audition.switchOff();
    patchManager.removeListener (this);
    // JUCE requires a look-and-feel to be released by its components before it is destroyed.
    setLookAndFeel (nullptr);
}

// The callbacks capture a plain this, which holds because they are stored in members of the
// browser and go with it. The alert callback further down is the exception and uses a SafePointer.
void PatchBrowser::installCallbacks()
{
    auto& patchList = patchLibrary.patchList;

    // A double-clicked preset is loaded; the click then closes the browser through
    // whatever action "Close" holds when the posted click runs.
    patchList.doubleClickCallback = [this] { bottomBar.closeButton.triggerClick(); };
    bottomBar.prevButton.onClick = [this] { patchLibrary.patchList.selectPrev (false); };
    bottomBar.nextButton.onClick = [this] { patchLibrary.patchList.selectNext (false); };
    bottomBar.randomButton.onClick = [this] { selectRandomPatch(); };
    bottomBar.closeButton.onClick = [this] { setVisible (false); };
    bottomBar.clearBoxesButton.onClick = [this] { saveMenu.clearTextBoxesForTheUser(); };
    bottomBar.progChangeButton.onClick = [this] { toggleProgramChange(); };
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
    patchLibrary.onCacheWrittenElsewhere = [this] { takeChangesFromOtherInstances(); };
    patchLibrary.onLibraryRebuilt = [this]
    {
        saveMenu.setSaveMenuVTs();
        directoryMenu.importExportMenu.populateList();
        metadataDisplay.showCurrentPreset (patchManager);
    };
    patchLibrary.collectionList.renameCollectionCallback = [this] (juce::Identifier newName, juce::Identifier oldName)
    { renameCollection (newName.toString(), oldName.toString()); };
    patchList.renamePatchCallback = [this] (juce::String newPath, juce::String oldPath) { renamePatch (newPath, oldPath); };

    saveMenu.directoryButton.onClick = [this] { openDirectoryMenu(); };
    saveMenu.onSaveDirectoryChanged = [this] (juce::String folder)
    { directoryMenu.saveLocationLabel.setText ("Save Location: " + folder, juce::sendNotificationAsync); };
    patchLibrary.collectionMenuButton.onClick = [this] { openDirectoryMenu(); };
    directoryMenu.closeButton.onClick = [this] { closeDirectoryMenu(); };
    directoryMenu.importExportMenu.importFinished = [this] (int imported, int invalid, int duplicates)
    {
        if (auto* alerts = alertManager.get())
        {
            const auto report = MDL_Manager::describeImport (MDL_Manager::noError, imported, invalid, duplicates, {}, {});
            // The alert's callback runs later, on a button press, when the browser may already be
            // gone; the SafePointer is null by then.
            const juce::Component::SafePointer<PatchBrowser> self (this);
            alerts->createAndShowAlertWithButtons (
                report.title, report.message,
                [self] (kelvane::gui::AlertWithButtons*, juce::TextButton*)
                {
                    // The rescan waits for the alert's button instead of following the import
                    // directly, so the report is read before the lists change.
                    if (self != nullptr)
                        self->rescanLibrary();
                },
                { "Close" });

            // Presets counted as invalid because their files could not be written are named.
            if (mdlManager != nullptr && ! mdlManager->failedWrites.empty())
            {
                juce::StringArray paths;
                for (const auto& file : mdlManager->failedWrites)
                    paths.add (file.getFullPathName());
                showAlert ("ERROR", "These imported patch files could not be written:\n" + paths.joinIntoString ("\n"));
            }
        }
    };
    patchLibrary.collectionList.exportCollectionCallback = [this] (juce::String collection)
    {
        directoryMenu.importExportMenu.selectedCollection = collection;
        directoryMenu.importExportMenu.exportCollection (true);
    };
}

// The save view's flag is left as it is, so closeDirectoryMenu can tell which set of buttons to
// bring back.
void PatchBrowser::openDirectoryMenu()
{
    directoryMenu.setVisible (true);
    directoryMenu.setOpened();
    guiProps->setProperty (Identifiers::DirectoryMenuVisibleID, true, nullptr);
    bottomBar.showAddColMenuBar();
    directoryMenu.importExportMenu.populateList();
}

void PatchBrowser::closeDirectoryMenu()
{
    directoryMenu.setVisible (false);
    guiProps->setProperty (Identifiers::DirectoryMenuVisibleID, false, nullptr);

    // The bar follows the save flag: if the folder view was opened from the save view, the save
    // buttons return, otherwise the load buttons.
    if (auto* bar = directoryMenu.bottomBar)
    {
        if ((bool) guiProps->getProperty (Identifiers::SaveMenuVisibleID))
            bar->showSaveMenuBar();
        else
            bar->showLoadMenuBar();
    }

    const auto& now = directories;
    const auto& before = directoryMenu.directoriesAtOpen;
    // The lists are compared position by position, ignoring case. Going from {A, B} to {B, A}
    // therefore counts as a change and causes a rescan, while a folder differing in upper and
    // lower case does not. Equal sizes are checked first, which keeps the index valid in both
    // lists.
    bool same = now.size() == before.size();
    for (int i = 0; same && i < now.size(); ++i)
        same = now.getReference (i).getFullPathName().equalsIgnoreCase (before.getReference (i).getFullPathName());

    if (! same)
        rescanLibrary();
}

void PatchBrowser::rescanLibrary()
{
    patchLibrary.refreshFromPatchFiles();
}

void PatchBrowser::showAlert (const juce::String& title, const juce::String& message)
{
    if (auto* alerts = alertManager.get())
        alerts->createAndShowAlertWithButtons (title, message, nullptr, { "Close" });
}

void PatchBrowser::visibilityChanged()
{
    // JUCE calls this on hiding too, hence the test. Each time the browser is shown it catches up
    // with what happened to the cache while it was hidden.
    if (isVisible())
        takeChangesFromOtherInstances();
}

void PatchBrowser::takeChangesFromOtherInstances()
{
    if (mdlManager == nullptr)
        return;

    // While an alert with a thread is open, this returns before asking the library, so the change
    // is not marked as taken and a later call still finds it.
    if (auto* alerts = alertManager.get())
        for (auto* alert : alerts->getAlerts())
            if (dynamic_cast<kelvane::gui::AlertWithThread*> (alert) != nullptr)
                return;

    // Only the cache's identity is looked at when nothing changed elsewhere; when
    // it did, the folders are walked too, for a save whose cache write failed.
    if (! mdlManager->takeChangesFromOtherInstances())
        return;

    // Has to come before the rebuild, which stores the library, so that the presets found in the
    // folders are written to the cache as well.
    mdlManager->addUnlistedPresets (patchManager.legacyPatchTest);
    // A copy is passed because rebuildLibrary puts the collection list on its first row; its last
    // step needs the view state from before that.
    rebuildLibrary (guiProps->createCopy());
    // The rebuild has changed the rows, so the highlighted one must be matched to the current
    // preset again.
    patchLibrary.patchList.syncSelectedRowToCurrentPatch();
}

// Uses mdlManager unchecked, as rebuildLibrary does, so both need a library.
// takeChangesFromOtherInstances returns early when there is none.
void PatchBrowser::reportCacheNotWritten()
{
    const auto report = mdlManager->describeCacheNotWritten();
    showAlert (report.title, report.message);
}

void PatchBrowser::rebuildLibrary (const juce::ValueTree& snapshot)
{
    // A failed write is reported but does not stop the rebuild: the lists are refreshed all the
    // same.
    if (! mdlManager->storeAndReload())
        reportCacheNotWritten();
    patchLibrary.updateListboxData();
    patchLibrary.collectionList.selectRow (0);
    patchLibrary.updateListboxesAfterSave (snapshot);
}

// Calls the panels' nodeSelected directly, not through the library's listeners, so it also works
// without a library.
void PatchBrowser::showCurrentPatch()
{
    auto node = MDL_Manager::parsePatchMetadata (patchManager.currentPatch, patchManager.currentPatchPath);
    // The information and macro panels ignore a node whose "selected" is not true, so the freshly
    // parsed node is marked before it goes round.
    node.setProperty (Identifiers::selectedID, true, nullptr);
    patchLibrary.patchList.nodeSelected (node);
    patchLibrary.collectionList.nodeSelected (node);
    saveMenu.nodeSelected (node);
    macroSection.nodeSelected (node);
    metadataDisplay.nodeSelected (node);
}

void PatchBrowser::selectRandomPatch()
{
    auto& list = patchLibrary.patchList;
    // With a single selected row the loop below needs a second row to land on; in a list of one it
    // would never end.
    if (list.getNumRows() < 2)
        return;

    int row = 0;
    do
        row = list.random.nextInt (list.getNumRows());
    while (list.isRowSelected (row));

    mdlManager->selectPatch (list.itemTree.getChild (row).getProperty (Identifiers::pathID).toString(), true);
}

void PatchBrowser::toggleProgramChange()
{
    const bool visible = ! patchLibrary.programChangeVisible;
    patchLibrary.setProgramChangeVisible (visible);
    guiProps->setProperty (Identifiers::ShowProgramChangeID, visible, nullptr);
}

bool PatchBrowser::loadInitPatch()
{
    const auto path = patchManager.getPathToInitPatch();

    // Checked before anything is reset, so a missing preset leaves the views and the selection as
    // they were and the caller gets false.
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

    // Selected last, after the save view's fields and the filter lists have been reset, so those
    // resets cannot undo what the selection brings in.
    mdlManager->selectPatch (path, true);
    return true;
}

// Inside this method closeDirectoryMenu is the parameter, not the method of that name. Closing the
// folder view here neither compares the folder lists nor rescans.
void PatchBrowser::showLoadMenu (bool closeDirectoryMenu)
{
    saveMenu.setVisible (false);
    saveMenu.endEditing();
    guiProps->setProperty (Identifiers::SaveMenuVisibleID, false, nullptr);
    bottomBar.showLoadMenuBar();

    if (closeDirectoryMenu)
    {
        directoryMenu.setVisible (false);
        guiProps->setProperty (Identifiers::DirectoryMenuVisibleID, false, nullptr);
        return;
    }

    // showSaveMenu hides the folder view without clearing its flag, so a folder view that was open
    // before the save view comes back here with its buttons.
    directoryMenu.setVisible ((bool) guiProps->getProperty (Identifiers::DirectoryMenuVisibleID));
    if (directoryMenu.isVisible())
        bottomBar.showAddColMenuBar();
}

void PatchBrowser::showSaveMenu()
{
    saveMenu.setVisible (true);
    saveMenu.beginEditing();
    guiProps->setProperty (Identifiers::SaveMenuVisibleID, true, nullptr);
    bottomBar.showSaveMenuBar();
    // Hidden while its flag stays set, which lets showLoadMenu(false) bring it back.
    directoryMenu.setVisible (false);
}

void PatchBrowser::setFontSize (float scale)
{
    if (lookAndFeel == nullptr)
        return;

    // Stored before the updates below because they depend on it: the popup heights set through
    // transformChanged are multiplied by this value.
    lookAndFeel->fontScale = scale;
    const auto font = lookAndFeel->getRegularFont();

    directoryMenu.directoryList.update();
    auto& collections = directoryMenu.importExportMenu.collectionList;
    // The lower limit of 1 keeps the row height positive when a very small scale rounds it down to
    // zero.
    collections.setRowHeight (juce::jmax (1, 2 * lookAndFeel->getListRowHeight()));
    collections.updateContent();
    collections.repaint();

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
    {
        // In a JUCE text editor setFont affects text inserted later; this call also changes the
        // text already there.
        bar->applyFontToAllText (font);
        bar->keepTextOffCount();
    }

    auto& slots = patchLibrary.programChangeList;
    slots.setRowHeight (juce::jmax (1, lookAndFeel->getListRowHeight()));
    slots.updateContent();
    slots.repaint();

    patchLibrary.patchHeader.searchBar.applyFontToAllText (font);

    for (auto* child : metadataDisplay.getChildren())
        child->repaint();
    // The panel keeps its size, so JUCE would not lay it out again, yet the tag widths depend on
    // the font scale.
    metadataDisplay.resized();

    // The transform is unchanged; the call is made so that the popups' item heights pick up the
    // new font scale.
    transformChanged (transform);

    for (auto& knob : macroSection.knobs)
        knob.slider.repaint();
    repaint();
}

void PatchBrowser::transformChanged (juce::AffineTransform newTransform)
{
    transform = newTransform;
    // This is the y coordinate of the transformed point (50, 50): 50 for the identity and 75 for a
    // scaling by 1.5. With a font scale of 1.2, setPopupItemHeight turns 75 into 90.
    const float h = transform.mat10 * 50.0f + transform.mat11 * 50.0f + transform.mat12;

    setPopupItemHeight (directoryMenu.directoryList.popup, h);
    setPopupItemHeight (patchLibrary.collectionList.popup, h);
    setPopupItemHeight (patchLibrary.patchList.popup, h);
    setPopupItemHeight (saveMenu.authorAutoFill.popup, h);
    // The slot list keeps the transform for its own menus.
    patchLibrary.programChangeList.transform = transform;
    setPopupItemHeight (patchLibrary.patchHeader.searchBar.optionsMenu, h);
    setPopupItemHeight (bottomBar.audition.noteButton.popup, h);
}

void PatchBrowser::parentHierarchyChanged()
{
    if (auto* alerts = alertManager.get())
        alerts->setOwner (getParentComponent());
}

void PatchBrowser::paint (juce::Graphics& g)
{
    g.setColour (colourOrBlack (*this, juce::ResizableWindow::backgroundColourId));
    // The constructor marks the browser opaque, so JUCE does not paint what lies behind it and
    // this fill has to reach the edges.
    g.fillRect (getLocalBounds().expanded (1));
}

void PatchBrowser::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto part = [] (float f, int size) { return (int) (f * (float) size); };

    // Fractions are cut to whole pixels and limited to the space left, and the last panel takes
    // the remainder, so rounding leaves no gap. For H = 601 the strip gets 120, the library 420
    // and the bar 61.
    const int m = juce::jmin (H, part (0.2f, H));
    const int x1 = juce::jmin (W, part (0.15f, W));
    const int mw = juce::jmin (W - x1, part (0.35f, W));
    macroSection.setBounds (x1, 0, mw, m);
    // For W = 1000, x1 is 150 and mw is 350, so the information panel starts at 500 and is 500
    // wide.
    metadataDisplay.setBounds (x1 + mw, 0, W - x1 - mw, m);

    const int l = juce::jmin (H - m, part (0.7f, H));
    patchLibrary.setBounds (0, m, W, l);
    // Both menus take the library's bounds, so these lines must follow its setBounds.
    saveMenu.setBounds (patchLibrary.getBounds());
    directoryMenu.setBounds (patchLibrary.getBounds());
    bottomBar.setBounds (0, m + l, W, H - m - l);

    const int lx = juce::jmin (W, part (0.025f, W));
    logo.setBounds (lx, 0, juce::jmin (W - lx, part (0.1f, W)), juce::jmin (H, part (0.1f, H)));
    border.setBounds (0, 0, W, H);
}

} // namespace kelvane::zbr
