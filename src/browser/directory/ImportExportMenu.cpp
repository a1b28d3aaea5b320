/*
 * Lists the library's collections and lets the user export, import or delete one. The name from
 * the last list click is kept in selectedCollection, which export and delete work on and
 * populateList() clears. File choosers and alerts answer asynchronously, so their callbacks hold a
 * SafePointer and do nothing once the panel is deleted. An import runs on the alert's thread and
 * writes into a shared job; when the thread has ended, its results are copied into the panel and
 * finishImport() either shows an error or calls importFinished.
 */
#include "browser/directory/ImportExportMenu.h"

#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"

namespace kelvane::zbr
{

namespace
{
/** The product's plug-in code, which names its collection files. */
constexpr const char* pluginCode = "Lmfm";

/** What the worker fills; the panel reads it once the thread has ended. */
struct ImportJob
{
    // Shared by the worker and the completion callback, so it stays alive for the thread even when
    // the panel is deleted during an import.
    juce::File file;
    int result = 0, imported = 0, invalid = 0, duplicates = 0;
};
} // namespace

ImportExportMenu::ImportExportMenu (MDL_Manager* library, juce::String cachePath,
                                    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts)
    : alertManager (std::move (alerts)),
      mdlManager (library),
      cacheFilePath (std::move (cachePath)),
      collectionTree (Identifiers::ExportVT_ID)
{
    component = this;
    // Only the code is lower-cased, which makes the extension ".lmfmCol". Export and import use
    // the same one, so an exported file matches the import chooser's filter.
    importExtension = "." + juce::String (pluginCode).toLowerCase() + "Col";
    exportExtension = importExtension;

    addAndMakeVisible (titleHeader);
    addAndMakeVisible (footerHeader);
    addAndMakeVisible (collectionList);
    // The list reads this tree through the pointer, so populateList() changes the tree in place
    // and then has to tell the list.
    collectionList.collectionTree = &collectionTree;
    collectionList.clickCallback = [this] (juce::String name) { selectedCollection = name; };

    addAndMakeVisible (exportButton);
    addAndMakeVisible (importButton);
    addAndMakeVisible (deleteButton);
    exportButton.onClick = [this] { exportCollection (false); };
    importButton.onClick = [this] { importCollection(); };
    deleteButton.onClick = [this] { confirmDelete(); };
}

ImportExportMenu::~ImportExportMenu() = default;

void ImportExportMenu::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

void ImportExportMenu::resized()
{
    const int w = getWidth(), h = getHeight();
    const int parentHeight = getParentComponent() != nullptr ? getParentComponent()->getHeight() : h;

    // A first layout at zero size (before the frame is sized) would freeze every
    // size at zero; wait for a real one.
    if (referenceWidth <= 0 || referenceParentHeight <= 0)
    {
        referenceWidth = w > 0 && parentHeight > 0 ? w : 0;
        referenceParentHeight = w > 0 && parentHeight > 0 ? parentHeight : 0;
    }

    // With a reference of 300 by 600 the header is 60 high, inset 9, gap 30 and button width 60,
    // which puts the buttons at x 30, 120 and 210, each 42 high.
    const int headerHeight = (int) (0.1 * referenceParentHeight);
    const int inset = (int) (0.015 * referenceParentHeight);
    const int gap = (int) (0.1 * referenceWidth);
    const int buttonWidth = (int) (0.2 * referenceWidth);

    const int titleHeight = juce::jmin (headerHeight, h);
    const int footerHeight = juce::jmin (headerHeight, h - titleHeight);
    const int footerTop = h - footerHeight;
    titleHeader.setBounds (0, 0, w, titleHeight);
    footerHeader.setBounds (0, footerTop, w, footerHeight);
    collectionList.setBounds (0, titleHeight, w, footerTop - titleHeight);

    const int buttonHeight = juce::jmax (0, footerHeight - 2 * inset);
    int x = 0;
    for (auto* button : { &exportButton, &importButton, &deleteButton })
    {
        // Gap and width are both cut to the space left, so no button passes the right edge. With
        // those sizes in a panel now 150 wide, the second button shrinks to 30 and the third to 0.
        x += juce::jmin (gap, w - x);
        const int width = juce::jmin (buttonWidth, w - x);
        button->setBounds (x, footerTop + inset, width, buttonHeight);
        x += width;
    }
}

void ImportExportMenu::populateList()
{
    collectionTree.removeAllChildren (nullptr);

    if (mdlManager != nullptr)
        for (const auto& node : mdlManager->library)
        {
            if (! node.hasType (Identifiers::MdlChildID))
                continue;

            const auto name = node[Identifiers::collectionID].toString();
            // Many library nodes can name the same collection; only the first one adds a row.
            if (collectionTree.getChildWithProperty (Identifiers::ListDataID, name).isValid())
                continue;

            juce::ValueTree item (Identifiers::ExportListItemID);
            item.setProperty (Identifiers::ListDataID, name, nullptr);
            collectionTree.appendChild (item, nullptr);
        }

    if (lookAndFeel != nullptr)
        collectionList.setRowHeight (juce::jmax (1, 2 * lookAndFeel->getListRowHeight()));
    collectionList.updateContent();
    collectionList.repaint();
    // Rows may have moved or gone, so both the highlighted row and the remembered name are
    // dropped; otherwise export or delete could act on a collection the list no longer shows as
    // chosen.
    collectionList.deselectAllRows();
    selectedCollection = {};
}

kelvane::gui::PlatformServices* ImportExportMenu::desktop() const
{
    // Without a library there are no file services, and export and import then end silently.
    return mdlManager != nullptr ? &mdlManager->getFileActions() : nullptr;
}

void ImportExportMenu::exportCollection (bool fromLibrary)
{
    // fromLibrary drops the need for a highlighted row, but a collection name is required either
    // way.
    if (selectedCollection.isEmpty() || (! fromLibrary && collectionList.getNumSelectedRows() == 0))
    {
        showErrorAlert ("Please select a collection from the list.");
        return;
    }

    auto* services = desktop();
    if (services == nullptr)
        return;

    const auto start = services->getSpecialFolder (kelvane::gui::PlatformServices::Folder::userDesktop)
                           .getChildFile (selectedCollection);
    const juce::Component::SafePointer<ImportExportMenu> self (this);
    services->chooseFileAsync ("Export your collection: " + selectedCollection, start, {}, true,
                               [self] (juce::File chosen)
                               {
                                   if (self != nullptr)
                                       self->writeCollection (chosen);
                               });
}

void ImportExportMenu::writeCollection (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    // Typing "Pads" gives the target "Pads.lmfmCol". Typing "Pads.lmfmCol" gives the same target,
    // which then equals the chosen file and skips the check below.
    exportName = chosen.getFileNameWithoutExtension();
    const auto target = chosen.getParentDirectory().getChildFile (exportName + exportExtension);

    // The chooser warned about the name the user typed, not about the one the
    // extension turned it into.
    if (target != chosen && target.exists())
    {
        showErrorAlert ("A file with that name already exists.");
        return;
    }

    // mdlManager is not checked here: exportCollection() gets this far only when desktop() found a
    // library. The paths of an earlier export are cleared first, and the list must be complete
    // before writeExportFile(), which is handed nothing but the target.
    auto& paths = mdlManager->exportPaths;
    paths.clear();
    // The collection's members come from the cache file on disk, which may lag behind the library.
    // A path is therefore exported only if the library still knows it and the file still exists.
    const auto cache = KV_GzipHandler::getValueTreeFromFile (mdlManager->cacheFile);
    for (const auto& node : cache)
    {
        if (node[Identifiers::collectionID].toString() != selectedCollection)
            continue;

        const auto path = node[Identifiers::pathID].toString();
        if (mdlManager->findNode (path).isValid() && juce::File (path).existsAsFile())
            paths.add (path);
    }

    if (! mdlManager->writeExportFile (target))
        showErrorAlert ("Could not write the collection file:\n" + target.getFullPathName());
}

void ImportExportMenu::importCollection()
{
    auto* services = desktop();
    if (services == nullptr)
        return;

    const auto start = services->getSpecialFolder (kelvane::gui::PlatformServices::Folder::userDesktop);
    const juce::Component::SafePointer<ImportExportMenu> self (this);
    services->chooseFileAsync ("Import a collection", start, "*" + importExtension, false,
                               [self] (juce::File chosen)
                               {
                                   // The self test must come first, as the alert manager is
                                   // reached through it. The import runs inside an alert, so
                                   // without a manager it cannot start.
                                   if (self == nullptr || chosen.getFileName().isEmpty() || ! self->alertManager)
                                       return;

                                   self->importFile = chosen;
                                   auto job = std::make_shared<ImportJob>();
                                   job->file = chosen;
                                   // The worker gets the library pointer itself and so never
                                   // touches the panel; the library has to outlive the import.
                                   auto* library = self->mdlManager;

                                   self->alertManager->createAndShowAlertWithThread (
                                       "IMPORTING...",
                                       [job, library] (kelvane::gui::AlertWithThread* alert)
                                       {
                                           job->imported = job->invalid = job->duplicates = 0;
                                           job->result = (int) library->importCollectionFile (
                                               alert, job->file, job->imported, job->invalid, job->duplicates);
                                       },
                                       [self, job]
                                       {
                                           // The import has already taken place by now; if the
                                           // panel is gone, only its report is lost.
                                           if (self == nullptr)
                                               return;
                                           self->importResult = job->result;
                                           self->imported = job->imported;
                                           self->invalid = job->invalid;
                                           self->duplicates = job->duplicates;
                                           self->finishImport();
                                       });
                               });
}

void ImportExportMenu::finishImport()
{
    if (importResult == unexpectedImportFailure)
    {
        showErrorAlert ("There was a problem importing the file.\nPlease try again and contact support if the problem "
                        "persists.");
        return;
    }

    // The range test depends on the order of ErrorFlag: whatever lies between wrongInstrument and
    // collectionExists counts as a refusal, and other values pass as success.
    const bool refused = importResult >= MDL_Manager::wrongInstrument && importResult <= MDL_Manager::collectionExists;
    if (refused)
    {
        const auto flag = (MDL_Manager::ErrorFlag) importResult;
        // Only these two flags get the file's own tree for the report, so the file is not read
        // again for the others.
        const auto fileTree = flag == MDL_Manager::wrongInstrument || flag == MDL_Manager::collectionExists
                                  ? KV_GzipHandler::getValueTreeFromFile (importFile)
                                  : juce::ValueTree();
        const auto report = MDL_Manager::describeImport (flag, imported, invalid, duplicates, fileTree, importFile);

        // Without the file's tree the name or instrument is unknown: the library
        // then reports success, as the import itself does.
        if (report.title == "ERROR")
        {
            showErrorAlert (report.message);
            return;
        }
    }

    importResult = 0;
    if (importFinished)
        importFinished (imported, invalid, duplicates);
}

void ImportExportMenu::confirmDelete()
{
    if (selectedCollection.isEmpty() || ! alertManager)
        return;

    const juce::Component::SafePointer<ImportExportMenu> self (this);
    // The name is copied because the selection can change while the question is open, and
    // populateList() clears it before the final report is made.
    const auto collection = selectedCollection;
    // Without a library both counts come from a default CollectionFiles, and the confirmed delete
    // below does nothing.
    const auto files = mdlManager != nullptr ? mdlManager->countCollectionFiles (collection) : MDL_Manager::CollectionFiles {};
    const auto question = MDL_Manager::describeCollectionDelete (collection, files);

    // Factory presets only: nothing is the user's to delete.
    if (files.user == 0 && files.factory > 0)
    {
        alertManager->createAndShowAlertWithButtons (question.title, question.message, nullptr, { "Close" });
        return;
    }

    alertManager->createAndShowAlertWithButtons (
        question.title, question.message,
        [self, collection] (kelvane::gui::AlertWithButtons*, juce::TextButton* button)
        {
            // The button is recognised by its text, which must match the label passed at the end
            // of this call.
            if (self == nullptr || button == nullptr || button->getButtonText() != "Delete" || self->mdlManager == nullptr)
                return;

            // Deletion comes first because populateList() rebuilds the rows from the library.
            self->mdlManager->deleteCollection (collection);
            self->populateList();

            // As the collection list reports its Delete: what was refused, or the factory presets kept.
            if (const auto report = self->mdlManager->describeCollectionDeleted (collection); report.title.isNotEmpty() && self->alertManager)
                self->alertManager->createAndShowAlertWithButtons (report.title, report.message, nullptr, { "Close" });
        },
        { "Delete", "Cancel" });
}

void ImportExportMenu::showErrorAlert (juce::String message)
{
    // Without an alert manager the message is dropped, so callers must not rely on the user having
    // seen it.
    if (alertManager)
        alertManager->createAndShowAlertWithButtons ("ERROR", message, nullptr, { "Close" });
}

} // namespace kelvane::zbr
