#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kelvane::zbr
{

class PatchLibrary_PatchList;

/** The row component of the patch list: the favourite heart, the alpha mark
    and the "more" button, right of the text the look-and-feel draws. In the
    program-change mode the row takes the mouse itself: Command and Shift
    gather presets ("multidrag") and dragging starts "ProgramChange" or
    "ProgramChangeMulti" on the nearest drag-and-drop container, with this row
    as the source. Message thread. */
class PatchLibrary_Patch_ListRowComponent final : public juce::Component
{
public:
    PatchLibrary_Patch_ListRowComponent (PatchLibrary_PatchList& list, int row);
    ~PatchLibrary_Patch_ListRowComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    /** Item, heart, alpha mark, icon colours and "more" button for that row. */
    void update (int row);

    /** Where the row's buttons go in a row of that size, from the right: a
        margin of 4 %, the "more" button, the heart, the alpha mark. */
    struct Layout
    {
        juce::Rectangle<int> menu, heart, alpha;
    };
    static Layout layoutFor (int width, int height);

    /** The x where the row's icons begin: the alpha mark's left edge when it
        shows, else the heart's. The row's text must end there. */
    static int iconsLeft (int width, int height, bool alphaShown);

    /** The label of the drag this row would start now, with dragDescription set
        to match; nothing when other rows are gathered and this one is not. */
    std::optional<juce::String> prepareDrag();

    int rowNumber = -1;
    juce::ValueTree item;
    PatchLibrary_PatchList& owner;
    juce::String dragDescription;
    juce::ImageButton favouriteButton;
    juce::ImageButton alphaMark;
    juce::ImageButton menuButton;
    bool wasSelected = false;

private:
    void setIconColour (juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchLibrary_Patch_ListRowComponent)
};

/** The image a dragged row shows: the label in white, left-justified, at 0.8 of
    the height, shortened with an ellipsis. Message thread. */
juce::Image renderDragImage (const juce::String& label, int width, int height);

/** Starts a drag from source on its nearest drag-and-drop container, the image
    shown at 0.9 of its size at scale 2; nothing without a container or while
    a drag is running. Message thread. */
void startRowDrag (juce::Component& source, const juce::String& description, const juce::String& label);

} // namespace kelvane::zbr
