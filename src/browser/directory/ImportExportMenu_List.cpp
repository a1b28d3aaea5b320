/*
 * Acts as list box and as its own model, reading rows straight from the children of a tree it only
 * points to. Nothing here listens to that tree, so whoever changes it has to refresh the list.
 */
#include "browser/directory/ImportExportMenu_List.h"

#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

ImportExportMenu_List::ImportExportMenu_List() : juce::ListBox ({}, nullptr)
{
    setModel (this);
}

ImportExportMenu_List::~ImportExportMenu_List()
{
    // The model base is destroyed before the list box base, which would otherwise still point to
    // it.
    setModel (nullptr);
}

void ImportExportMenu_List::lookAndFeelApplied()
{
    if (lookAndFeel != nullptr)
        setRowHeight (juce::jmax (1, 2 * lookAndFeel->getListRowHeight()));
    updateContent();
}

void ImportExportMenu_List::resized()
{
    juce::ListBox::resized();
    // The bar takes 2.5 % of the width, 10 pixels at 400, and at least 1 when the list has no
    // width yet.
    getViewport()->setScrollBarThickness (juce::jmax (1, juce::roundToInt (0.025 * getWidth())));
}

void ImportExportMenu_List::mouseDown (const juce::MouseEvent&)
{
    deselectAllRows();
}

int ImportExportMenu_List::getNumRows()
{
    return collectionTree != nullptr ? collectionTree->getNumChildren() : 0;
}

juce::String ImportExportMenu_List::getRowText (int row) const
{
    return collectionTree != nullptr ? collectionTree->getChild (row)[Identifiers::ListDataID].toString() : juce::String();
}

void ImportExportMenu_List::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (lookAndFeel != nullptr)
        lookAndFeel->drawListboxRow (row, g, width, height, getRowText (row), rowIsSelected, false);
}

void ImportExportMenu_List::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (clickCallback)
        clickCallback (getRowText (row));
}

} // namespace kelvane::zbr
