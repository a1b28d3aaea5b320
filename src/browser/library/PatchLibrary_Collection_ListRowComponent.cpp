/*
 * Puts a menu button near the right end of a list row and shows it while that row is the list's
 * first selected one; the list calls update when it reuses the component for another row.
 */
#include "browser/library/PatchLibrary_Collection_ListRowComponent.h"

#include "browser/library/PatchLibrary_List.h"

namespace kelvane::zbr
{

PatchLibrary_Collection_ListRowComponent::PatchLibrary_Collection_ListRowComponent (
    PatchLibrary_List& list, int row, std::array<juce::Image, 5>& rowIcons)
    : owner (list), icons (rowIcons)
{
    const auto& dots = icons[3];
    menuButton.setImages (false, false, true, dots, 1.0f, juce::Colours::black, dots, 1.0f, juce::Colours::darkgrey,
                          dots, 1.0f, juce::Colours::black, 0.0f);
    menuButton.onClick = [this] { owner.popup.showPopupMenu ([] (int) {}); };

    setInterceptsMouseClicks (false, true);
    addChildComponent (menuButton);
    update (row);
}

PatchLibrary_Collection_ListRowComponent::~PatchLibrary_Collection_ListRowComponent() = default;

void PatchLibrary_Collection_ListRowComponent::update (int row)
{
    menuButton.setVisible (row >= 1 && row == owner.getSelectedRow (0));
    resized();
}

void PatchLibrary_Collection_ListRowComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    // A new component has no size when the constructor's update gets here, so the button is placed
    // once the list box gives it bounds.
    if (w <= 0 || h <= 0)
        return;

    // At 400 by 30, r is 384, slot 30, v and p 3, so the button lands at (357, 6), 24 wide and 18
    // high.
    const auto r = w - juce::jmin (w, juce::roundToInt (0.04 * w));
    const auto slot = juce::jmin (r, juce::roundToInt (0.075 * w));
    const auto v = juce::roundToInt (0.1 * h);
    const auto p = juce::roundToInt (0.1 * juce::roundToInt (0.075 * w));

    menuButton.setBounds (r - slot + p, v + p, juce::jmax (0, slot - 2 * p),
                          juce::jmax (0, juce::jmax (0, h - 2 * v) - 2 * p));
}

} // namespace kelvane::zbr
