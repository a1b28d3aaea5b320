/*
 * Stacks a header, a text bar and a block of rows in a fixed 400 by 300 sheet. The constructor
 * sets the look-and-feel and adds the children before setSize triggers their layout in resized.
 */
#include "BrowserSheet.h"

namespace lumetra
{

BrowserSheet::BrowserSheet()
{
    setOpaque (true);
    setLookAndFeel (&lookAndFeelInstance);
    GUI_Base::lookAndFeel = &lookAndFeelInstance;

    header.showSearchBar = true;
    addAndMakeVisible (header);

    textBar.maxLength = 50;
    textBar.setText ("Hello World!", true);
    addAndMakeVisible (textBar);

    addAndMakeVisible (rows);

    applyLookAndFeelRecursively (this);
    setSize (400, 300);
}

BrowserSheet::~BrowserSheet()
{
    // The member look-and-feel is destroyed before the Component base, so the component must let
    // go of it first.
    setLookAndFeel (nullptr);
}

void BrowserSheet::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeelInstance.getDarkBackgroundColour());
}

void BrowserSheet::resized()
{
    header.setBounds (0, 0, 400, 50);
    textBar.setBounds (0, 50, 400, 60);
    // Four rows of 36 end at 110 + 144 = 254; the sheet's own fill shows below.
    rows.setBounds (0, 110, 400, rows.rowHeight * rows.texts.size());
}

BrowserSheet::Rows::Rows()
{
    setOpaque (true);
}

void BrowserSheet::Rows::paint (juce::Graphics& g)
{
    if (lookAndFeel == nullptr)
        return;

    // Each row is clipped to its own strip, as a list box paints its rows.
    for (int i = 0; i < texts.size(); ++i)
    {
        juce::Graphics::ScopedSaveState state (g);
        // Moving the origin first puts the clip in row coordinates: row 2 starts at 72.
        g.setOrigin (0, i * rowHeight);
        g.reduceClipRegion (0, 0, getWidth(), rowHeight);
        lookAndFeel->drawListboxRow (i, g, getWidth(), rowHeight, texts[i], i == selectedRow, i == markedRow);
    }
}

} // namespace lumetra
