#pragma once

#include "browser/TransformablePopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::zbr
{

class ProgramChange_List;

/** The row component of a program-change slot: the drop target of presets
    dragged from the patch list ("ProgramChange", "ProgramChangeMulti") and of
    other slots ("Reorder"), the source of "Reorder" for a filled slot, and
    the slot's "Clear" menu (right click or Command click). Tinted while a
    drag hovers or its menu is open. Message thread. */
class ProgramChangeComponent_ListRowComponent final : public juce::Component, public juce::DragAndDropTarget
{
public:
    explicit ProgramChangeComponent_ListRowComponent (ProgramChange_List& list);
    ~ProgramChangeComponent_ListRowComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** Installs the menu's one entry, "Clear". */
    void initPopup();

    ProgramChange_List& owner;
    TransformablePopup popup;
    bool isHovered = false;
    int rowNumber = -1;
    juce::String dragDescription { "Reorder" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramChangeComponent_ListRowComponent)
};

} // namespace kelvane::zbr
