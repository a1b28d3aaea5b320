#pragma once

#include "browser/GUI_Base.h"
#include "browser/TransformablePopup.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/PatchManager.h"

#include <functional>

namespace kelvane::zbr
{

/** The directory menu's list of preset folders: row 0 the factory folder, row 1
    the user folder, then the extra folders, each drawn with its path and marked
    when the folder is missing. The selected row carries a menu-dots button; the
    row menu ("Show Folder", "No. of Files") opens from it, on a right-click or
    on a Command-click. It edits nothing itself. Message thread. */
class DirectoryMenu_List : public GUI_Base, public juce::ListBox, public juce::ListBoxModel
{
public:
    DirectoryMenu_List (kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts, PatchManager& store,
                        juce::Array<juce::File>& directories);
    ~DirectoryMenu_List() override;

    using GUI_Base::lookAndFeel;

    /** Row height from the look-and-feel, content, repaint, then the selection callback. */
    void update();
    void lookAndFeelApplied() override;
    void resized() override;
    /** A press beside the rows deselects them all. */
    void mouseDown (const juce::MouseEvent&) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** "Factory Directory", "User Directory" or "Extra Directory n", then "|  " and the path. */
    juce::String getRowText (int row) const;
    /** An empty path or a folder that does not exist. */
    bool isRowMissing (int row) const;

    /** Fills the row menu. */
    void initPopup();
    void showPopup();

    /** Reveals the selected row's folder when it exists. */
    void showSelectedFolder();
    /** Shows how many "*.xml" files the selected row's folder holds, sub-folders included. */
    void countSelectedFiles();

    std::function<void()> selectionCallback;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    PatchManager& patchManager;
    juce::Array<juce::File>& directories;
    TransformablePopup popup;
    juce::StringArray rowNames { "Factory Directory", "User Directory" };

private:
    juce::File selectedDirectory() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryMenu_List)
};

} // namespace kelvane::zbr
