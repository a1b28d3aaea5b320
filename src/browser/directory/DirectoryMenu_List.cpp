/*
 * Serves as its own list box model over a folder array owned elsewhere, which it reads afresh for
 * each row it counts, names or paints. Whoever edits that array has to call update(), since
 * nothing here notices a change by itself. Clicks select a row through the list box,
 * selectedRowsChanged passes that on to selectionCallback, and the row menu's actions work on
 * whatever row is selected when they run.
 */
#include "browser/directory/DirectoryMenu_List.h"

#include "browser/LookAndFeel.h"
#include "browser/ShowInFileManager.h"
#include "browser/directory/DirectoryMenu_ListRowComponent.h"

namespace kelvane::zbr
{

DirectoryMenu_List::DirectoryMenu_List (kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts,
                                        PatchManager& store, juce::Array<juce::File>& directoryList)
    : juce::ListBox ({}, nullptr), alertManager (std::move (alerts)), patchManager (store), directories (directoryList)
{
    // The model is set here and not through the ListBox constructor because the ListBoxModel base
    // is constructed after ListBox. Setting it makes the list box ask for its rows, so directories
    // must be bound already.
    setModel (this);
    setMultipleSelectionEnabled (false);
    popup.owner = this;
    initPopup();
}

DirectoryMenu_List::~DirectoryMenu_List()
{
    // The ListBox base is destroyed after this class's own members, so the model is detached while
    // they still exist.
    setModel (nullptr);
    popup.menu.setLookAndFeel (nullptr);
}

void DirectoryMenu_List::update()
{
    if (lookAndFeel != nullptr)
        setRowHeight (juce::jmax (1, 2 * lookAndFeel->getListRowHeight()));
    // updateContent() re-reads the row count and refreshes the row components; the repaint is
    // needed as well, because a replaced folder changes a row's text without changing the count.
    updateContent();
    repaint();
    if (selectionCallback)
        selectionCallback();
}

void DirectoryMenu_List::lookAndFeelApplied()
{
    if (lookAndFeel != nullptr)
        setRowHeight (juce::jmax (1, 2 * lookAndFeel->getListRowHeight()));
    updateContent();
}

void DirectoryMenu_List::resized()
{
    juce::ListBox::resized();
    getViewport()->setScrollBarThickness (juce::jmax (1, juce::roundToInt (0.01 * getWidth())));
}

void DirectoryMenu_List::mouseDown (const juce::MouseEvent&)
{
    deselectAllRows();
}

int DirectoryMenu_List::getNumRows()
{
    return juce::jmax (0, directories.size());
}

juce::String DirectoryMenu_List::getRowText (int row) const
{
    if (! juce::isPositiveAndBelow (row, directories.size()))
        return {};

    // Extra folders count from 1: row 2 has no entry in rowNames and becomes "Extra Directory 1".
    const auto name = row < rowNames.size() ? rowNames[row] : "Extra Directory " + juce::String (row - 1);
    return name + "|  " + directories.getReference (row).getFullPathName();
}

bool DirectoryMenu_List::isRowMissing (int row) const
{
    if (! juce::isPositiveAndBelow (row, directories.size()))
        return true;

    const auto& folder = directories.getReference (row);
    return folder.getFullPathName().isEmpty() || ! folder.isDirectory();
}

void DirectoryMenu_List::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (lookAndFeel == nullptr || ! juce::isPositiveAndBelow (row, directories.size()))
        return;

    lookAndFeel->drawDirectoryMenuListboxRow (row, g, width, height, getRowText (row), rowIsSelected,
                                              isRowMissing (row));
}

juce::Component* DirectoryMenu_List::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box can ask about rows past the end. It hands over ownership of existing, which
    // must be either returned or deleted.
    if (! juce::isPositiveAndBelow (row, directories.size()))
    {
        delete existing;
        return nullptr;
    }

    // A row component is reused when it has the right type, and update() then points it at its new
    // row.
    auto* rowComponent = dynamic_cast<DirectoryMenu_ListRowComponent*> (existing);
    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new DirectoryMenu_ListRowComponent (*this, patchManager.rowIcons);
    }

    rowComponent->update (row);
    return rowComponent;
}

void DirectoryMenu_List::listBoxItemClicked (int, const juce::MouseEvent& event)
{
    // The list box has selected the clicked row before this call, so the menu's actions find it
    // through selectedDirectory(). Outside macOS JUCE maps the command modifier to Ctrl.
    if (event.mods.isPopupMenu() || event.mods.isCommandDown())
        showPopup();
}

void DirectoryMenu_List::selectedRowsChanged (int)
{
    if (selectionCallback)
        selectionCallback();
}

void DirectoryMenu_List::initPopup()
{
    // The actions run after the asynchronous menu closes, when the list may be gone. Call this
    // once per list, as a second call would append the entries again.
    const juce::Component::SafePointer<DirectoryMenu_List> self (this);
    const auto addEntry = [this] (int id, const char* text, std::function<void()> action)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.action = std::move (action);
        popup.menu.addItem (std::move (item));
    };

    addEntry (1, "Show Folder", [self] { if (self != nullptr) self->showSelectedFolder(); });
    addEntry (2, "No. of Files", [self] { if (self != nullptr) self->countSelectedFiles(); });
}

void DirectoryMenu_List::showPopup()
{
    // Each entry carries its own action, so the chosen id needs no handling.
    popup.showPopupMenu ([] (int) {});
}

juce::File DirectoryMenu_List::selectedDirectory() const
{
    // Without a selection the row is -1 and the result is an empty File, which the callers test
    // for.
    const int row = getSelectedRow (0);
    return juce::isPositiveAndBelow (row, directories.size()) ? directories[row] : juce::File();
}

void DirectoryMenu_List::showSelectedFolder()
{
    const auto folder = selectedDirectory();
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory() && patchManager.metadataLibrary != nullptr)
        showInFileManager (patchManager.metadataLibrary->getFileActions(), folder, true, *this, alertManager);
}

void DirectoryMenu_List::countSelectedFiles()
{
    if (getNumSelectedRows() == 0 || ! alertManager)
        return;

    // A missing folder is not searched and is reported as 0.
    const auto folder = selectedDirectory();
    int total = 0;
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        total = (int) folder.findChildFiles (juce::File::findFiles, true, "*.xml").size();

    alertManager->createAndShowAlertWithButtons ("Compatible Files Found", juce::String (total), nullptr, { "Close" });
}

} // namespace kelvane::zbr
