/*
 * Sets up a search field with a clear button and an options button laid over its right end.
 * Clearing runs the text bar's change handler, so the hint returns and the owner's callback
 * follows. Choosing a search option only updates the menu's tick and informs the owner; the text
 * stays as it is.
 */
#include "browser/SearchBar.h"

#include "browser/LookAndFeel.h"

#include <BinaryData.h>

namespace kelvane::zbr
{

SearchBar::SearchBar()
    : clearButton (BinaryData::close_svg, (size_t) BinaryData::close_svgSize, "Clear Text"),
      optionsButton (BinaryData::hamburger_svg, (size_t) BinaryData::hamburger_svgSize, "Search Options")
{
    addAndMakeVisible (clearButton);
    // With notification, so listeners and the owner hear it as they hear typing.
    clearButton.onClick = [this] { setText ({}, true); };

    addAndMakeVisible (optionsButton);
    optionsButton.onClick = [this]
    {
        optionsMenu.showPopupMenu ([this] (int result)
        {
            // A dismissal stores 0, for which showPopupMenu leaves the ticks alone, so the last
            // choice still shows.
            optionsMenu.tickedItemId = result;
            if (onSearchOptionChanged)
                onSearchOptionChanged (result);
        });
    };

    optionsMenu.owner = this;
    optionsMenu.menu.addItem (1, "Name");
    optionsMenu.menu.addItem (2, "Author");
    optionsMenu.menu.addItem (3, "Notes");

    maxLength = 15;
}

SearchBar::~SearchBar() = default;

void SearchBar::paint (juce::Graphics& g)
{
    if (lookAndFeel != nullptr)
        lookAndFeel->fillTextBarBackground (g, *this, getLocalBounds(), textIsEmpty, placeholderText, 0);
}

void SearchBar::resized()
{
    // Skips TextBar::resized, as there is no count to keep clear of.
    juce::TextEditor::resized();

    const auto w = getWidth(), h = getHeight();
    const auto v = juce::roundToInt (0.2f * (float) h);
    const auto band = juce::roundToInt (0.15f * (float) w);
    const auto left = juce::jmin (w, juce::roundToInt (0.7f * (float) w));
    const auto insetX = juce::roundToInt (0.03f * (float) w), insetY = juce::roundToInt (0.03f * (float) h);

    // For 200 x 40, the clear button spans x 140 to 170 and the options button, inset by 6, 176 to
    // 194.
    const auto clearWidth = juce::jmin (w - left, band);
    clearButton.setBounds (left, v, clearWidth, juce::jmax (0, h - 2 * v));

    const auto rest = w - left - clearWidth;
    optionsButton.setBounds (left + clearWidth + insetX, v + insetY, juce::jmax (0, juce::jmin (rest, band) - 2 * insetX),
                             juce::jmax (0, h - 2 * v - 2 * insetY));
}

} // namespace kelvane::zbr
