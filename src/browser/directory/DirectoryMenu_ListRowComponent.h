#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kelvane::zbr
{

class DirectoryMenu_List;

/** The component over a directory row: a menu-dots button, shown only on the
    first selected row, that opens the list's row menu. Clicks elsewhere on the
    row reach the list. Message thread. */
class DirectoryMenu_ListRowComponent final : public juce::Component
{
public:
    DirectoryMenu_ListRowComponent (DirectoryMenu_List& owner, std::array<juce::Image, 5>& rowIcons);

    /** Shows the button when the row is the list's first selected row, then places it. */
    void update (int rowNumber);
    void resized() override;
    /** Places the button at the row's right end; nothing for an empty row. */
    void positionIcons();

    DirectoryMenu_List& list;
    std::array<juce::Image, 5>& icons;
    juce::ImageButton menuButton;
    int row = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryMenu_ListRowComponent)
};

} // namespace kelvane::zbr
