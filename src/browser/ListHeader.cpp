/*
 * Paints a list's title strip and, where showSearchBar is set, places the search bar in it.
 */
#include "browser/ListHeader.h"

#include "browser/LookAndFeel.h"

namespace kelvane::zbr
{

ListHeader::ListHeader (juce::String headerTitle)
{
    // An opaque component must cover its whole area, so paint fills the background before it
    // checks for the look-and-feel.
    setOpaque (true);
    title = std::move (headerTitle);
    // The bar is a child of every header, but resized gives it bounds only when showSearchBar is
    // set.
    addAndMakeVisible (searchBar);
    searchBar.placeholderText = " " + juce::String ("Search...");
    searchBar.setJustification (juce::Justification::centredLeft);
}

ListHeader::~ListHeader() = default;

void ListHeader::paint (juce::Graphics& g)
{
    const auto window = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // Each colour channel is scaled by 0.8 and truncated, so 100 becomes 80; alpha is kept.
    g.setColour (juce::Colour ((juce::uint8) ((float) window.getRed() * 0.8f), (juce::uint8) ((float) window.getGreen() * 0.8f),
                               (juce::uint8) ((float) window.getBlue() * 0.8f), window.getAlpha()));
    g.fillRect (getLocalBounds().expanded (1));

    if (lookAndFeel == nullptr)
        return;

    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont (lookAndFeel->getOswaldFont());

    const auto area = getLocalBounds().toFloat();
    if (showSearchBar)
        g.drawText ("   " + title, area, juce::Justification::left, true);
    else
        g.drawText (title, area, juce::Justification::centred, true);
}

void ListHeader::resized()
{
    if (! showSearchBar)
        return;

    // A header of 400 by 40 pixels gives dx 100 and dy 8, which leaves a bar of 200 by 24.
    const auto w = getWidth(), h = getHeight();
    const auto dx = juce::roundToInt (0.25f * (float) w), dy = juce::roundToInt (0.2f * (float) h);
    searchBar.setBounds (dx, dy, juce::jmax (0, w - 2 * dx), juce::jmax (0, h - 2 * dy));
}

} // namespace kelvane::zbr
