/*
 * Builds the folder panel and turns its button clicks into edits of the shared folder array. Add
 * and Edit first go through an asynchronous folder chooser, and the chosen folder is checked
 * against the listed ones before it enters the array; Reset waits for a confirmation, Remove acts
 * at once. The array is held by reference and is the one the list draws, so each edit ends with
 * directoryList.update(), which refreshes the rows and, through selectionCallback, the Remove and
 * Edit buttons. Position carries meaning: rows 0 and 1 are the factory and user folders, so edits
 * must not shift them.
 */
#include "browser/directory/DirectoryMenu.h"

#include "browser/LookAndFeel.h"
#include "browser/save/SaveMenu.h"
#include "presets/BrowserStateTree.h"
#include "presets/Identifiers.h"

#include <BinaryData.h>

namespace kelvane::zbr
{

DirectoryMenu::WhiteBorder::WhiteBorder()
{
    // The border spans the whole left strip in front of the list and the buttons, so it would
    // swallow their clicks without this.
    setInterceptsMouseClicks (false, false);
}

void DirectoryMenu::WhiteBorder::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    // The line is centred on x, so its 2 pixels cover width - 3 to width - 1: at a width of 700,
    // from 697 to 699.
    const auto x = (float) getWidth() - 2.0f;
    g.drawLine (x, 0.0f, x, (float) getHeight(), 2.0f);
}

DirectoryMenu::DirectoryMenu (PatchManager& store, juce::Array<juce::File>& folders,
                              std::shared_ptr<juce::ValueTree>& guiProps, MDL_Manager* library, juce::String cachePath,
                              kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts)
    : patchManager (store),
      guiProperties (guiProps),
      directories (folders),
      alertManager (alerts),
      mdlManager (library),
      directoryList (alerts, store, folders),
      changeSavingDirectoryButton (BinaryData::folder_svg, (size_t) BinaryData::folder_svgSize, "Change Saving Directory"),
      addButton (BinaryData::add_svg, (size_t) BinaryData::add_svgSize, "Add Extra Directory"),
      removeButton (BinaryData::remove_svg, (size_t) BinaryData::remove_svgSize, "Remove Extra Directory"),
      importExportMenu (library, std::move (cachePath), alerts)
{
    component = this;

    addAndMakeVisible (titleHeader);
    addAndMakeVisible (footerHeader);
    addAndMakeVisible (directoryList);
    // Runs on selection changes and at the end of directoryList.update(), so both buttons also
    // follow edits that leave the selection alone.
    directoryList.selectionCallback = [this]
    {
        const bool selected = directoryList.getNumSelectedRows() > 0;
        removeButton.setEnabled (selected);
        editButton.setEnabled (selected);
    };

    addAndMakeVisible (closeButton);
    addAndMakeVisible (addButton);
    addAndMakeVisible (removeButton);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (editButton);
    addAndMakeVisible (changeSavingDirectoryButton);
    addAndMakeVisible (saveLocationLabel);

    addButton.onClick = [this]
    {
        // The inner callback holds a plain this, which is sound because chooseFolder runs it only
        // after checking that the panel still exists.
        chooseFolder ("Select a directory to add to the browser", [this] (juce::File folder) { addChosenFolder (folder); });
    };
    removeButton.onClick = [this] { removeSelectedDirectory(); };
    editButton.onClick = [this]
    {
        if (directoryList.getNumSelectedRows() > 0)
            chooseFolder ("Select a new directory to replace the selected row",
                          [this] (juce::File folder) { insertDirectory (folder); });
    };
    resetButton.onClick = [this] { confirmReset(); };
    changeSavingDirectoryButton.onClick = [this]
    {
        if (saveMenu != nullptr)
            saveMenu->chooseDirectory();
    };

    // Without such a child the lookup gives an invalid tree whose property reads as an empty
    // string, and the label shows the prefix alone.
    const auto saved = store.getPerUserState()->getChildWithName (Identifiers::lastDirectorySavedID);
    saveLocationLabel.setText ("Save Location: " + saved[BrowserStateTree::stateID].toString(), juce::dontSendNotification);

    // No row is selected yet, so this first call disables Remove and Edit.
    directoryList.selectionCallback();

    addAndMakeVisible (importExportMenu);
    // Added last so that the divider is drawn over the siblings it overlaps.
    addAndMakeVisible (border);
}

DirectoryMenu::~DirectoryMenu() = default;

void DirectoryMenu::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

void DirectoryMenu::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto part = [] (double f, int size) { return juce::roundToInt (f * size); };

    // At 1000 by 600 the strip is 700 wide and header and footer are 60 high, so the list gets the
    // 480 pixels from y 60 to 540 and the right panel the 300 from x 700. The jmin calls keep
    // header and footer together within H, so the list height cannot go negative.
    const int strip = part (0.7, W);
    const int headerHeight = juce::jmin (part (0.1, H), H);
    const int footerHeight = juce::jmin (part (0.1, H), H - headerHeight);
    const int footerY = H - footerHeight;

    border.setBounds (0, 0, strip, H);
    titleHeader.setBounds (0, 0, strip, headerHeight);

    const int buttonY = part (0.025, H), buttonWidth = part (0.05, W), buttonHeight = part (0.05, H);
    closeButton.setBounds (part (0.01, W), buttonY, buttonWidth, buttonHeight);
    addButton.setBounds (part (0.15, W), buttonY, buttonWidth, buttonHeight);
    removeButton.setBounds (part (0.2, W), buttonY, buttonWidth, buttonHeight);
    resetButton.setBounds (part (0.45, W), buttonY, buttonWidth, buttonHeight);
    editButton.setBounds (part (0.525, W), buttonY, buttonWidth, buttonHeight);

    directoryList.setBounds (0, headerHeight, strip, footerY - headerHeight);
    footerHeader.setBounds (0, footerY, strip, footerHeight);

    const int inset = part (0.03, H);
    // With H at 600 the inset is 18, which leaves the button 60 - 36 = 24 pixels of the footer;
    // jmax guards the subtraction at tiny sizes.
    changeSavingDirectoryButton.setBounds (part (0.01, W), footerY + inset, buttonWidth,
                                           juce::jmax (0, part (0.1, H) - 2 * inset));
    const int labelX = part (0.01, W) + buttonWidth;
    saveLocationLabel.setBounds (labelX, footerY, juce::jmax (0, strip - labelX), footerHeight);

    const int panelWidth = part (0.3, W);
    importExportMenu.setBounds (W - panelWidth, 0, panelWidth, H);
}

void DirectoryMenu::chooseFolder (const juce::String& title, std::function<void (juce::File)> onChosen)
{
    if (mdlManager == nullptr)
        return;

    auto& services = mdlManager->getFileActions();
    // The chooser answers later, when the panel may be gone; the SafePointer is null by then and
    // the answer is dropped.
    const juce::Component::SafePointer<DirectoryMenu> self (this);
    services.chooseFolderAsync (title, services.getSpecialFolder (kelvane::gui::PlatformServices::Folder::userDesktop),
                                [self, onChosen] (juce::File folder)
                                {
                                    if (self != nullptr && folder.getFullPathName().isNotEmpty())
                                        onChosen (folder);
                                });
}

void DirectoryMenu::addChosenFolder (juce::File folder)
{
    // The row is -1 without a selection, which leads to a plain append. insertDirectory reads the
    // selection again, so it must not change between here and that call.
    const int row = directoryList.getSelectedRow (0);
    if ((row == 0 || row == 1) && directoryList.isRowMissing (row))
        insertDirectory (folder);
    else
        addDirectory (folder);
}

void DirectoryMenu::removeSelectedDirectory()
{
    const int row = directoryList.getSelectedRow (0);
    // Removing an extra folder moves the later ones up a row. Rows 0 and 1 are blanked instead,
    // since removing row 0 would turn the user folder into the factory one. Without a selection
    // the row is -1, fails both tests and nothing changes.
    if (row >= 2 && row < directories.size())
        directories.remove (row);
    else if (juce::isPositiveAndBelow (row, juce::jmin (2, directories.size())))
        directories.set (row, juce::File());
    else
        return;

    directoryList.update();
}

void DirectoryMenu::confirmReset()
{
    if (! alertManager)
        return;

    const juce::Component::SafePointer<DirectoryMenu> self (this);
    alertManager->createAndShowAlertWithButtons (
        "WARNING",
        "This will reset the Factory and User Directory back to their default locations.\nDo you want to continue?",
        [self] (kelvane::gui::AlertWithButtons*, juce::TextButton* button)
        {
            if (self == nullptr || button == nullptr || button->getButtonText() != "Yes")
                return;

            // Extra folders survive the reset: { A, B, C } becomes { factory, B, C }, then {
            // factory, C }, then { factory, user, C }. The size checks let it also work on a short
            // list: an empty one ends as { factory, user }.
            auto& list = self->directories;
            if (! list.isEmpty())
                list.remove (0);
            list.insert (0, self->patchManager.getFactoryPatchDirectory());
            if (list.size() > 1)
                list.remove (1);
            list.insert (1, self->patchManager.getUserPatchDirectory());
            self->directoryList.update();
        },
        { "Yes", "No" });
}

bool DirectoryMenu::isListed (const juce::File& folder) const
{
    // Case is ignored on every platform. Blanked rows are skipped, as they stand for no folder.
    for (const auto& listed : directories)
        if (listed.getFullPathName().isNotEmpty()
            && listed.getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
            return true;
    return false;
}

bool DirectoryMenu::overlapsListedFolder (const juce::File& folder, int skipRow) const
{
    for (int row = 0; row < directories.size(); ++row)
    {
        const auto& listed = directories.getReference (row);
        if (listed.getFullPathName().isEmpty())
            continue;
        // skipRow lifts only the second test. If the row being replaced is /a/b, choosing /a
        // passes because that row is about to go, while /a/b/c is still refused for lying inside
        // it.
        if (folder.isAChildOf (listed) || (row != skipRow && listed.isAChildOf (folder)))
            return true;
    }
    return false;
}

void DirectoryMenu::showAlreadyListedAlert()
{
    if (alertManager)
        alertManager->createAndShowAlertWithButtons (
            "WARNING",
            "This directory already exists in the list or as a subfolder in a existing directory\n"
            "Cannot add it to the Directory list again.",
            nullptr, { "Close" });
}

void DirectoryMenu::insertDirectory (juce::File folder)
{
    const int row = directoryList.getSelectedRow (0);
    if (isListed (folder) || overlapsListedFolder (folder, row))
    {
        showAlreadyListedAlert();
        return;
    }

    if (juce::isPositiveAndBelow (row, directories.size()))
    {
        // Removing and inserting at the same index keeps the other rows where they are, so a
        // replaced factory or user folder stays in its row.
        directories.remove (row);
        directories.insert (row, folder);
    }
    else
    {
        directories.add (folder);
    }

    directoryList.update();
}

void DirectoryMenu::addDirectory (juce::File folder)
{
    if (isListed (folder))
        return;

    // No row has index -1, so no row is exempt from the check.
    if (overlapsListedFolder (folder, -1))
    {
        showAlreadyListedAlert();
        return;
    }

    directories.add (folder);
    directoryList.update();
}

void DirectoryMenu::setOpened()
{
    // This copies the elements, so later edits through the directories reference leave the
    // remembered list untouched.
    if (&directories != &directoriesAtOpen)
        directoriesAtOpen = directories;
}

} // namespace kelvane::zbr
