#pragma once

#include "browser/GUI_Base.h"

#include <functional>

namespace kelvane::zbr
{

/** The import and export panel's list of collections, one row per
    "ExportListItem" of the panel's collection tree. A click on a row hands
    its name to the click callback; a press beside the rows deselects them
    without forgetting that name. Message thread. */
class ImportExportMenu_List : public GUI_Base, public juce::ListBox, public juce::ListBoxModel
{
public:
    ImportExportMenu_List();
    ~ImportExportMenu_List() override;

    using GUI_Base::lookAndFeel;

    void lookAndFeelApplied() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    /** The row's collection name; empty outside the tree. */
    juce::String getRowText (int row) const;

    std::function<void (juce::String)> clickCallback;
    juce::ValueTree* collectionTree = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportExportMenu_List)
};

} // namespace kelvane::zbr
