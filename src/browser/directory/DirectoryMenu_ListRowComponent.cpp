/*
 * Lays the menu button over a list row. The list calls update() whenever it refreshes a row, as
 * these components are reused for different rows, and resized() repeats only the placement.
 */
#include "browser/directory/DirectoryMenu_ListRowComponent.h"

#include "browser/directory/DirectoryMenu_List.h"

namespace kelvane::zbr
{

DirectoryMenu_ListRowComponent::DirectoryMenu_ListRowComponent (DirectoryMenu_List& owner,
                                                                std::array<juce::Image, 5>& rowIcons)
    : list (owner), icons (rowIcons)
{
    // The row itself lets clicks through to the list, which selects and opens menus.
    setInterceptsMouseClicks (false, true);

    // The constructor reads icons[4] once, so the image must be loaded before rows are created.
    const auto& dots = icons[4];
    menuButton.setImages (false, false, true, dots, 1.0f, juce::Colours::black, dots, 1.0f,
                          juce::Colour (0xFF555555), dots, 1.0f, juce::Colours::black);
    menuButton.onClick = [this] { list.showPopup(); };
    // Added hidden; update() decides whether it shows.
    addChildComponent (menuButton);
}

void DirectoryMenu_ListRowComponent::update (int rowNumber)
{
    row = rowNumber;
    menuButton.setVisible (list.getNumSelectedRows() > 0 && list.getSelectedRow (0) == row);
    positionIcons();
}

void DirectoryMenu_ListRowComponent::resized()
{
    positionIcons();
}

void DirectoryMenu_ListRowComponent::positionIcons()
{
    const int W = getWidth(), H = getHeight();
    if (W <= 0 || H <= 0)
        return;

    const auto part = [] (double f, int size) { return juce::roundToInt (f * size); };
    // For a row of 800 by 40, remaining is 768, the slot 60, inset 4 and extra 6, so the button
    // sits at x 714, y 10 and measures 48 by 20.
    const int remaining = juce::jmax (0, W - part (0.04, W));
    const int slotWidth = juce::jmin (remaining, part (0.075, W));
    const int inset = part (0.1, H), extra = part (0.1, slotWidth);

    menuButton.setBounds (remaining - slotWidth + extra, inset + extra, juce::jmax (0, slotWidth - 2 * extra),
                          juce::jmax (0, H - 2 * inset - 2 * extra));
}

} // namespace kelvane::zbr
