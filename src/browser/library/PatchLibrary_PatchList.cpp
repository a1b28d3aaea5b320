#include "browser/library/PatchLibrary_PatchList.h"

#include "browser/LookAndFeel.h"
#include "browser/ShowInFileManager.h"
#include "browser/library/PatchLibrary_Patch_ListRowComponent.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

PatchLibrary_PatchList::PatchLibrary_PatchList (std::shared_ptr<juce::ValueTree>& guiState, PatchManager& store,
                                                MDL_Manager* library,
                                                kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts)
    : PatchLibrary_List (Identifiers::PatchVT_ID, guiState, Identifiers::PatchListboxID, store, library,
                         std::move (alerts))
{
    initListPopup();
    itemTree.addListener (this);
}

PatchLibrary_PatchList::~PatchLibrary_PatchList()
{
    setModel (nullptr);
    itemTree.removeListener (this);
}

juce::String PatchLibrary_PatchList::pathOf (int row) const
{
    return itemTree.getChild (row)[Identifiers::pathID].toString();
}

juce::String PatchLibrary_PatchList::firstSelectedPath() const
{
    return pathOf (getSelectedRow (0));
}

juce::String PatchLibrary_PatchList::describePresetGone (const juce::String& path)
{
    return "This patch no longer exists:\n" + path + "\nThe patch list has been updated.";
}

bool PatchLibrary_PatchList::presetStillExists (const juce::String& path)
{
    if (path.isEmpty() || (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile()))
        return true;

    if (alertManager)
        alertManager->createAndShowAlertWithButtons ("WARNING", describePresetGone (path), nullptr, { "Close" });

    // Rebuilt once this selection change has run its course: the rebuild replaces
    // the rows the list box is still handing out.
    const juce::Component::SafePointer<PatchLibrary_PatchList> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr && self->onPresetGone)
            self->onPresetGone();
    });
    return false;
}

void PatchLibrary_PatchList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (lookAndFeel == nullptr)
        return;

    if (programChangeMode)
    {
        lookAndFeel->drawPatchListboxRow (row, g, width, height, width, {}, false);
        return;
    }

    // The row's icons sit right of the text; alpha-ranked rows have one more.
    // Their slots are at least 35 pixels wide, so in a narrow column the share
    // alone would run a long name under the heart: the text stops where they begin.
    const auto item = itemTree.getChild (row);
    const auto alpha = item.hasProperty (Identifiers::alphaID);
    const auto share = juce::roundToInt ((float) width * (alpha ? 0.75f : 0.85f));
    const auto textWidth = juce::jmin (share, PatchLibrary_Patch_ListRowComponent::iconsLeft (width, height, alpha));
    lookAndFeel->drawPatchListboxRow (row, g, width, height, textWidth, item[Identifiers::ListDataID].toString(),
                                      rowIsSelected);
}

void PatchLibrary_PatchList::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() > 1 || programChangeMode)
        return;

    if (popupEnabled && (e.mods.isRightButtonDown() || e.mods.isCommandDown()))
        popup.showPopupMenu ([] (int) {});
}

void PatchLibrary_PatchList::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    if (! doubleClickCallback || programChangeMode)
        return;

    // A row whose file is gone was already reported by the click before.
    if (const auto path = pathOf (getLastRowSelected()); path.isNotEmpty() && ! juce::File (path).existsAsFile())
        return;

    if (mdlManager != nullptr)
        mdlManager->selectPatch (pathOf (getLastRowSelected()), true);
    doubleClickCallback();
}

void PatchLibrary_PatchList::selectedRowsChanged (int lastRow)
{
    if (syncing)
        return;

    writeStateToGuiProps();

    // A click loads: the library selects the node and the store hears it. A row
    // whose file is gone selects nothing, so the library's selection and the
    // current preset stay as they are.
    if (lastRow >= 0 && mdlManager != nullptr && presetStillExists (pathOf (lastRow)))
        mdlManager->selectPatch (pathOf (lastRow), true);
}

void PatchLibrary_PatchList::resized()
{
    PatchLibrary_List::resized();

    // The current preset's row was scrolled to with the height the list had then:
    // 0 while the browser is not laid out yet, which leaves the row just above the
    // rows that show once it is.
    if (getHeight() != heightShown)
    {
        heightShown = getHeight();
        const auto current = localMdlNode.isValid() ? localMdlNode[Identifiers::pathID].toString() : juce::String();
        const auto row = current.isNotEmpty()
                             ? itemTree.indexOf (itemTree.getChildWithProperty (Identifiers::pathID, current))
                             : -1;
        if (row >= 0)
            showRow (row);
    }
}

void PatchLibrary_PatchList::update()
{
    if (lookAndFeel != nullptr)
        setRowHeight (juce::jmax (1, lookAndFeel->getListRowHeight()));
    updateContent();
    repaint();
    syncSelectedRowToCurrentPatch();
}

bool PatchLibrary_PatchList::keyPressed (const juce::KeyPress& key)
{
    const auto upOrDown = key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey);

    // In the program-change view the parent gets the up and down keys.
    if (upOrDown && programChangeMode)
        return false;

    return PatchLibrary_List::keyPressed (key);
}

void PatchLibrary_PatchList::selectPrev (bool)
{
    selectNeighbour (-1);
}

void PatchLibrary_PatchList::selectNext (bool)
{
    selectNeighbour (1);
}

void PatchLibrary_PatchList::selectNeighbour (int step)
{
    const auto count = itemTree.getNumChildren();
    if (count == 0 || mdlManager == nullptr)
        return;

    // The list's selection follows through nodeSelected.
    const auto wrapped = step < 0 ? count - 1 : 0;
    const auto current = localMdlNode.isValid() ? localMdlNode[Identifiers::pathID].toString() : juce::String();

    auto target = wrapped;
    if (current.isNotEmpty())
    {
        const auto row = itemTree.indexOf (itemTree.getChildWithProperty (Identifiers::pathID, current));
        if (row >= 0 && row + step >= 0 && row + step < count)
            target = row + step;
    }

    if (presetStillExists (pathOf (target)))
        mdlManager->selectPatch (pathOf (target), true);
}

void PatchLibrary_PatchList::nodeSelected (juce::ValueTree& node)
{
    if ((bool) node[Identifiers::selectedID])
        setLocalMdlNode (node);
}

void PatchLibrary_PatchList::setLocalMdlNode (juce::ValueTree& node)
{
    localMdlNode = node;
    syncSelectedRowToCurrentPatch();
}

void PatchLibrary_PatchList::syncSelectedRowToCurrentPatch()
{
    if (! localMdlNode.isValid())
        return;

    const auto current = localMdlNode[Identifiers::pathID].toString();
    if (current.isEmpty())
        return;

    const juce::ScopedValueSetter<bool> quiet (syncing, true);
    const auto row = itemTree.indexOf (itemTree.getChildWithProperty (Identifiers::pathID, current));

    if (row >= 0)
    {
        if (! isRowSelected (row))
            selectRow (row, true, true);
        showRow (row);
    }
}

void PatchLibrary_PatchList::showRow (int row)
{
    // Measured here rather than by the list box: it knows which rows show only
    // from its last layout, and a list that is not visible (the browser shut at
    // start, when the font scale sets the row height) is not laid out, so its
    // idea of them is that of the old row height.
    auto& view = *getViewport();
    const auto height = getRowHeight();
    const auto top = row * height, bottom = top + height;
    const auto viewTop = view.getViewPositionY(), viewHeight = view.getMaximumVisibleHeight();

    if (top < viewTop)
        view.setViewPosition (view.getViewPositionX(), top);
    else if (bottom > viewTop + viewHeight)
        view.setViewPosition (view.getViewPositionX(), juce::jmax (0, bottom - viewHeight));
}

void PatchLibrary_PatchList::sortPatchData (int sortId)
{
    sortType = sortId;

    switch (sortId)
    {
        case 1: itemTree.sort (aToZ, nullptr, false); break;
        case 2: itemTree.sort (zToA, nullptr, false); break;
        case 3: itemTree.sort (favourites, nullptr, false); break;
        case 4: itemTree.sort (alphaOrder, nullptr, false); break;
        default: break;
    }

    syncSelectedRowToCurrentPatch();
}

void PatchLibrary_PatchList::setAllMultiDragFalse()
{
    for (auto item : itemTree)
        item.setProperty (Identifiers::multidragID, false, nullptr);
    multiDragAnchor = -1;

    // The rows draw their outlines from the flags, and nothing else repaints
    // them after a drop.
    repaint();
}

juce::ValueTree PatchLibrary_PatchList::getSortedMultiDragChildren()
{
    juce::ValueTree gathered (Identifiers::multidragVT_ID);
    for (const auto& item : itemTree)
        if ((bool) item[Identifiers::multidragID])
            gathered.appendChild (item.createCopy(), nullptr);

    switch (sortType)
    {
        case 1: gathered.sort (aToZ, nullptr, false); break;
        case 2: gathered.sort (zToA, nullptr, false); break;
        case 3: gathered.sort (favourites, nullptr, false); break;
        case 4: gathered.sort (alphaOrder, nullptr, false); break;
        default: break;
    }
    return gathered;
}

juce::Component* PatchLibrary_PatchList::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row >= itemTree.getNumChildren())
    {
        delete existing;
        return nullptr;
    }

    if (auto* rowComponent = dynamic_cast<PatchLibrary_Patch_ListRowComponent*> (existing))
    {
        rowComponent->update (row);
        return rowComponent;
    }

    delete existing;
    return new PatchLibrary_Patch_ListRowComponent (*this, row);
}

void PatchLibrary_PatchList::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (changed.getParent() != itemTree
        || (property != Identifiers::favID && property != Identifiers::alphaID))
        return;

    auto* row = dynamic_cast<PatchLibrary_Patch_ListRowComponent*> (
        getComponentForRowNumber (itemTree.indexOf (changed)));
    if (row == nullptr)
        return;

    if (property == Identifiers::favID)
        row->favouriteButton.setToggleState ((bool) changed[Identifiers::favID], juce::dontSendNotification);
    else
        row->alphaMark.setVisible (changed.hasProperty (Identifiers::alphaID));
}

void PatchLibrary_PatchList::paintOverChildren (juce::Graphics&) {}

//==============================================================================
void PatchLibrary_PatchList::initListPopup()
{
    popupEnabled = true;

    // The actions run after the menu closed, when the list may be gone.
    const juce::Component::SafePointer<PatchLibrary_PatchList> self (this);
    const auto addEntry = [this] (int id, const char* text, std::function<void()> action)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.action = std::move (action);
        popup.menu.addItem (std::move (item));
    };

    addEntry (1, "Delete Patch", [self]
    {
        if (self == nullptr || self->mdlManager == nullptr)
            return;

        auto* library = self->mdlManager;
        const auto path = self->firstSelectedPath();

        if (! self->presetStillExists (path))
            return;

        const auto node = library->findNode (path);
        library->removePatch (path, true, true);

        if (self == nullptr || ! self->alertManager)
            return;

        if (! library->keptFactoryPresets.empty())
        {
            const auto notice = MDL_Manager::describeFactoryPresetKept (node, "deleted");
            self->alertManager->createAndShowAlertWithButtons (notice.title, notice.message, nullptr, { "Close" });
        }
        else if (! library->failedRemovals.empty())
            self->alertManager->createAndShowAlertWithButtons (
                "ERROR", "The patch file could not be moved to the trash:\n" + library->failedRemovals.front().getFullPathName(),
                nullptr, { "Close" });
    });
    addEntry (2, "Show Patch File", [self]
    {
        if (self == nullptr || self->mdlManager == nullptr)
            return;
        const auto path = self->firstSelectedPath();
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            showInFileManager (self->mdlManager->getFileActions(), juce::File (path), false, *self, self->alertManager);
    });
    addEntry (3, "Rename Patch", [self]
    {
        if (self != nullptr)
            self->askForPatchName (self->getSelectedRow (0));
    });
}

void PatchLibrary_PatchList::askForPatchName (int row)
{
    if (! alertManager)
        return;

    const auto oldPath = pathOf (row);

    // A factory preset keeps its name: say so rather than ask for one.
    if (mdlManager != nullptr && juce::File::isAbsolutePath (oldPath) && mdlManager->isFactoryPreset (juce::File (oldPath)))
    {
        const auto notice = MDL_Manager::describeFactoryPresetKept (mdlManager->findNode (oldPath), "renamed");
        alertManager->createAndShowAlertWithButtons (notice.title, notice.message, nullptr, { "Close" });
        return;
    }

    const juce::Component::SafePointer<PatchLibrary_PatchList> self (this);
    alertManager->createAndShowAlertWithTextbox (
        "RENAME PATCH", "Enter a new name",
        [self, oldPath] (kelvane::gui::AlertWithButtons* alert, juce::TextButton* button)
        {
            if (self == nullptr || button == nullptr || button->getButtonText() != "Confirm"
                || ! self->renamePatchCallback || oldPath.isEmpty())
                return;

            const auto* withText = dynamic_cast<kelvane::gui::AlertWithTextbox*> (alert);
            const auto typed = withText != nullptr ? withText->textEditor.getText() : juce::String();

            // Only the file name changes: the new file stays in the old one's folder.
            const auto oldFile = juce::File (oldPath);
            const auto newPath = oldFile.getParentDirectory().getFullPathName() + juce::File::getSeparatorString()
                                 + typed + ".xml";
            self->renamePatchCallback (newPath, oldPath);
        },
        { "Confirm", "Cancel" });
}

} // namespace kelvane::zbr
