#pragma once

#include "browser/GUI_Base.h"
#include "browser/ListHeader.h"
#include "browser/directory/ImportExportMenu_List.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/MDL_Manager.h"

#include <functional>
#include <memory>

namespace kelvane::zbr
{

/** The collection import and export panel: the library's collections in a
    list and the buttons "Export", "Import" and "Delete". The panel picks the
    files (through the library's desktop services) and which presets an export
    holds; the library writes and reads collection files. An import runs on a
    progress alert's worker thread. Message thread otherwise. */
class ImportExportMenu : public GUI_Base, public juce::Component
{
public:
    /** Result kept for a failure the library never reports itself. */
    static constexpr int unexpectedImportFailure = 6;

    ImportExportMenu (MDL_Manager* library, juce::String cachePath,
                      kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts);
    ~ImportExportMenu() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    /** Sizes follow the first layout at a real size, so the buttons keep their proportions. */
    void resized() override;

    /** Lists each collection of the library once, in order of first appearance;
        nothing selected afterwards. */
    void populateList();
    /** Asks for a file and writes the selected collection to it. From the library
        panel the list's own selection is not needed. */
    void exportCollection (bool fromLibrary);
    /** Asks for a collection file and imports it behind "IMPORTING...". */
    void importCollection();
    /** Asks, then moves every preset of the selected collection to the trash. */
    void confirmDelete();

    /** An "ERROR" alert with the message and "Close". */
    void showErrorAlert (juce::String message);

    /** Reports the finished import: a refusal as "ERROR", success to importFinished. */
    void finishImport();

    /** (imported, invalid, duplicates) after a successful import. */
    std::function<void (int, int, int)> importFinished;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    MDL_Manager* mdlManager = nullptr;
    int importResult = 0;
    juce::File importFile;
    juce::String cacheFilePath;
    juce::ValueTree collectionTree;
    juce::String exportName;
    juce::String selectedCollection;
    juce::String importExtension, exportExtension;
    int imported = 0, invalid = 0, duplicates = 0;
    ImportExportMenu_List collectionList;
    ListHeader titleHeader { "IMPORT/EXPORT COLLECTION" };
    ListHeader footerHeader { {} };
    juce::TextButton exportButton { "Export" };
    juce::TextButton importButton { "Import" };
    juce::TextButton deleteButton { "Delete" };
    int referenceWidth = 0, referenceParentHeight = 0;

private:
    void writeCollection (const juce::File& chosen);
    kelvane::gui::PlatformServices* desktop() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportExportMenu)
};

} // namespace kelvane::zbr
