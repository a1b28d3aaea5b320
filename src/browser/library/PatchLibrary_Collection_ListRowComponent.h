#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kelvane::zbr
{

class PatchLibrary_List;

/** The row component of the collection column: a "more" button that shows on
    the selected collection (never on "ALL") and opens the column's menu.
    Clicks elsewhere fall through to the list box. Message thread. */
class PatchLibrary_Collection_ListRowComponent final : public juce::Component
{
public:
    PatchLibrary_Collection_ListRowComponent (PatchLibrary_List& list, int row, std::array<juce::Image, 5>& rowIcons);
    ~PatchLibrary_Collection_ListRowComponent() override;

    void resized() override;
    /** The button shows exactly on the column's first selected row, row 1 or later. */
    void update (int row);

    PatchLibrary_List& owner;
    std::array<juce::Image, 5>& icons;
    juce::ImageButton menuButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchLibrary_Collection_ListRowComponent)
};

} // namespace kelvane::zbr
